/*
 * Shows the home page: a title bar with a Back button above an area where the list and the
 * friend-request page slide past each other. User input goes to the controller, which calls back
 * through the HomeView methods to attach, slide and detach pages. page_ is the open page's widget
 * and leaving_ holds those sliding out; pageShown_ tells placeContent() which layout a resize must
 * apply. releaseController() cuts the ties to the controller and must run before the controller is
 * destroyed.
 */
#include "ui/quorvane/lists/home/HomeWidget.h"

#include "ui/quorvane/lists/home/AwaitingContactsWidget.h"
#include "ui/quorvane/lists/home/HomeListCells.h"
#include "ui/quorvane/lists/home/HomeListDataSource.h"
#include "ui/quorvane/lists/home/HomeListItems.h"
#include "ui/quorvane/lists/home/HomeParts.h"
#include "ui/quorvane/lists/home/LocationListItem.h"
#include "ui/quorvane/lists/home/MnuLocation.h"
#include "ui/quorvane/lists/home/ServiceListItem.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/common/VXSectionedItemModel.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lists {

namespace {

// Must stay below the controller's kPageRemovalDelayMs: a closed page ends its slide at 250 ms and
// is deleted at 1000 ms. A slide longer than that would be cut off.
constexpr int kSlideMs = 250;

} // namespace

HomeOutlineView::HomeOutlineView(HomeViewController& controller, VXSectionedItemModel& model,
                                 ServiceMenuMaker serviceMenus, QWidget* parent)
    : QTreeView(parent), controller_(&controller), model_(model),
      serviceMenus_(std::move(serviceMenus)) {
    setHeaderHidden(true);
    setIndentation(1);
    setRootIsDecorated(false);
    // The user cannot fold or open sections, so their rows are visible only because expandAll() is
    // called. Double-clicks are left to the controller's actions.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setModel(&model_);
    QObject::connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (controller_ != nullptr) {
            controller_->doubleClick(model_.rowObject(index));
        }
    });
}

QMenu* HomeOutlineView::menuForPosition(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || controller_ == nullptr) {
        return nullptr;
    }
    if (!selectionModel()->isSelected(index)) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        setCurrentIndex(index);
    }
    VXSectionedItem* const row = model_.rowObject(index);
    if (auto* service = dynamic_cast<ServiceListItem*>(row)) {
        // Without a menu maker the account row has no menu; calling an empty std::function would
        // throw.
        return serviceMenus_ ? serviceMenus_(service->hService(), this) : nullptr;
    }
    if (dynamic_cast<LocationListItem*>(row) != nullptr) {
        return makeLocationMenu(controller_->location(), this);
    }
    return nullptr;
}

void HomeOutlineView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuForPosition(viewport()->mapFrom(this, event->pos()));
    if (menu == nullptr) {
        return;
    }
    // popup() returns at once, so the menu has to delete itself when it closes. aboutToHide comes
    // before the chosen action is triggered, and deleteLater keeps the menu alive until that is
    // done.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(event->globalPos());
}

HomeWidget::HomeWidget(HomeViewController& controller, ServiceMenuMaker serviceMenus,
                       QWidget* parent)
    : QWidget(parent), controller_(&controller), serviceMenus_(std::move(serviceMenus)) {
    setObjectName(QStringLiteral("page-Home"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The title stays centred over the whole bar and the bar keeps its height while the back
    // button comes and goes, so that neither the title nor the list moves when a page slides.
    auto* bar = new QWidget(this);
    auto* barLayout = new QGridLayout(bar);
    navigationBackButton_ = new QPushButton(bar);
    platform::appkit::setPlainTitle(*navigationBackButton_, ui::LocalizedString("Back"));
    // Both slide methods cast graphicsEffect() to this type unchecked, so the button must keep an
    // opacity effect.
    navigationBackButton_->setGraphicsEffect(new QGraphicsOpacityEffect(navigationBackButton_));
    QSizePolicy keepRoom = navigationBackButton_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    navigationBackButton_->setSizePolicy(keepRoom);
    navigationBackButton_->hide();
    navigationTitle_ = new QLabel(bar);
    navigationTitle_->setAlignment(Qt::AlignCenter);
    platform::appkit::setPlainText(*navigationTitle_, ui::LocalizedString("Services"));
    barLayout->addWidget(navigationTitle_, 0, 0);
    barLayout->addWidget(navigationBackButton_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The title spans the whole cell, the button included: the button must lie above it, or
    // the title takes the clicks meant for Back.
    navigationBackButton_->raise();
    layout->addWidget(bar);

    // The list and the friend-request page share this area and are placed by hand, so that
    // they can slide.
    content_ = new QWidget(this);
    layout->addWidget(content_, 1);
    // The data source is dereferenced here, so the controller's awakeFromNib() must have run.
    model_ = new VXSectionedItemModel(*controller.dataSource(), this);
    content_->installEventFilter(this);
    outlineView_ = new HomeOutlineView(controller, *model_, serviceMenus_, content_);
    // Requests for a repaint made while the timer runs are folded into one: asked at 0, 300 and
    // 900 ms, the list is repainted once, at 1000 ms.
    blink_ = new QTimer(this);
    blink_->setSingleShot(true);
    blink_->setInterval(1000);
    QObject::connect(blink_, &QTimer::timeout, outlineView_->viewport(),
                     qOverload<>(&QWidget::update));
    outlineView_->setItemDelegate(new HomeListItemDelegate(
        *model_,
        [this] {
            if (!blink_->isActive()) {
                blink_->start();
            }
        },
        outlineView_));
    QObject::connect(navigationBackButton_, &QPushButton::clicked, this, [this] {
        if (controller_ != nullptr) {
            controller_->navigationBack();
        }
    });
    // Done after the widgets are made, as the controller may call the view's methods from here on
    // and they use those widgets.
    controller.setView(this);
    outlineView_->expandAll();
}

HomeWidget::~HomeWidget() {
    releaseController();
}

// Runs from the destructor of HomePage or of this widget, whichever comes first; a later call
// returns at once. The view is unset first, so that the controller no longer reaches widgets being
// deleted here.
void HomeWidget::releaseController() {
    if (controller_ == nullptr) {
        return;
    }
    controller_->setView(nullptr);
    controller_ = nullptr;
    outlineView_->releaseController();
    // The pages' controllers go with the home controller.
    delete page_.data();
    for (const QPointer<AwaitingContactsWidget>& leaving : leaving_) {
        delete leaving.data();
    }
    leaving_.clear();
    // The model reads the controller's data source, which goes with it.
    outlineView_->setModel(nullptr);
}

void HomeWidget::reloadOutline() {
    model_->reloadData();
    outlineView_->expandAll();
}

void HomeWidget::setNavigationTitle(const QString& title) {
    platform::appkit::setPlainText(*navigationTitle_, title);
}

void HomeWidget::attachAwaitingContactsPage(AwaitingContactsViewController& page) {
    const QRect frame(0, 0, content_->width(), content_->height());
    page_ = new AwaitingContactsWidget(page, content_);
    // In a content area 300 wide the page starts at x 300, just past the right edge, and later
    // slides to 0.
    page_->setGeometry(frame.translated(frame.width(), 0));
    page_->show();
}

void HomeWidget::slideToAwaitingContactsPage() {
    const QRect frame(0, 0, content_->width(), content_->height());
    pageShown_ = true;
    if (page_ != nullptr) {
        slide(page_, frame);
    }
    slide(outlineView_, frame.translated(-frame.width(), 0));
    outlineView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(navigationBackButton_->graphicsEffect());
    // Set before show(), or the button would flash up at the opacity it last had.
    effect->setOpacity(0.0);
    navigationBackButton_->show();
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(kSlideMs);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    if (page_ != nullptr) {
        page_->tableView()->setFocus();
    }
}

void HomeWidget::slideBackToList() {
    const QRect frame(0, 0, content_->width(), content_->height());
    pageShown_ = false;
    slide(outlineView_, frame);
    if (page_ != nullptr) {
        slide(page_, frame.translated(frame.width(), 0));
        // The widget stays until the controller detaches it. Emptying page_ makes room for a new
        // page and keeps placeContent() from moving the one on its way out.
        leaving_.push_back(page_);
        page_ = nullptr;
    }
    auto* effect = static_cast<QGraphicsOpacityEffect*>(navigationBackButton_->graphicsEffect());
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(kSlideMs);
    fade->setEndValue(0.0);
    // Hidden only when the fade reaches its end. Reopening a page sooner starts another fade on
    // the same property, which stops this one without the finished signal, so the button stays.
    QObject::connect(fade, &QPropertyAnimation::finished, navigationBackButton_, &QWidget::hide);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    outlineView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void HomeWidget::detachAwaitingContactsPage(AwaitingContactsViewController& page) {
    // The page's widget made itself the page's view.
    auto* widget = dynamic_cast<AwaitingContactsWidget*>(page.view());
    if (widget == nullptr) {
        return;
    }
    // Entries whose widget is already gone are dropped along with this one.
    std::erase_if(leaving_, [widget](const QPointer<AwaitingContactsWidget>& leaving) {
        return leaving == nullptr || leaving == widget;
    });
    if (page_ == widget) {
        page_ = nullptr;
    }
    delete widget;
}

void HomeWidget::slide(QWidget* widget, const QRect& to) {
    // No start value is set, so the slide begins wherever the widget is: one reversed halfway
    // turns back from there. As the widget's child, the animation goes with it if the widget is
    // deleted first.
    auto* animation = new QPropertyAnimation(widget, "geometry", widget);
    animation->setDuration(kSlideMs);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HomeWidget::placeContent() {
    const QRect frame(0, 0, content_->width(), content_->height());
    // Placed at once, without a slide. At 400 wide with a page shown, the list lies at x -400 and
    // the page at 0; otherwise the list is at 0 and a page, if there is one, at 400.
    outlineView_->setGeometry(pageShown_ ? frame.translated(-frame.width(), 0) : frame);
    if (page_ != nullptr) {
        page_->setGeometry(pageShown_ ? frame : frame.translated(frame.width(), 0));
    }
}

bool HomeWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lists
