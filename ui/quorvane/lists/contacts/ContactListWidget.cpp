/*
 * Builds the contact list out of a bar, an outline and a floating search box, and passes calls
 * between them and the controller. The constructor makes every child before it hands the widget to
 * the controller through awakeFromNib, because the view methods use the child pointers without a
 * test. User actions leave through controller_, which turns null in releaseController, so the
 * handlers look at it each time they run. The controller drives everything else through the
 * ContactListView methods.
 */
#include "ui/quorvane/lists/contacts/ContactListWidget.h"

#include "platform/appkit/PlainText.h"
#include "ui/quorvane/lists/contacts/ContactListModel.h"
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace lists {

namespace {

// The search box's distance from the list's top.
constexpr int kSearchBoxTop = 60;

} // namespace

ContactSearchView::ContactSearchView(QWidget* parent) : QWidget(parent) {
    // Clicks fall through the box to the outline beneath, so the rows it covers can still be used.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ContactSearchView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A radius of 10 leaves 20 straight pixels on each side of the box at its first size of 40 by
    // 40.
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size())), 10, 10);
    painter.fillPath(path, QColor(0, 0, 0, 128));
}

ContactListWidget::ContactListWidget(ContactListController& controller, MenuServices menus,
                                     QWidget* parent)
    : QWidget(parent), controller_(&controller) {
    setObjectName(QStringLiteral("ContactList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    navigationView_ = new QWidget(this);
    navigationView_->setObjectName(QStringLiteral("navigationView"));
    auto* bar = new QHBoxLayout(navigationView_);
    bar->setContentsMargins(6, 2, 6, 2);
    navigationTitle_ = new QLabel(navigationView_);
    navigationTitle_->setObjectName(QStringLiteral("navigationTitle"));
    // As plain text, a title that contains markup is shown letter for letter instead of being
    // rendered.
    navigationTitle_->setTextFormat(Qt::PlainText);
    QFont titleFont = navigationTitle_->font();
    titleFont.setBold(true);
    navigationTitle_->setFont(titleFont);
    bar->addWidget(navigationTitle_, 1);
    dropDownButton_ = new QToolButton(navigationView_);
    dropDownButton_->setObjectName(QStringLiteral("dropDownButton"));
    dropDownButton_->setText(QStringLiteral("\u25BE"));
    dropDownButton_->setAutoRaise(true);
    bar->addWidget(dropDownButton_);
    connect(dropDownButton_, &QToolButton::clicked, this, [this] {
        // The button can still be clicked after releaseController, when there is no controller to
        // ask.
        if (controller_ != nullptr) {
            controller_->onDropDown();
        }
    });
    layout->addWidget(navigationView_);

    outline_ = new ContactListOutlineView(controller, menus, this);
    // The stretch of 1 gives the outline the height the bar leaves, and the bar's own height too
    // once it is hidden.
    layout->addWidget(outline_, 1);

    searchView_ = new ContactSearchView(this);
    searchView_->setObjectName(QStringLiteral("searchView"));
    auto* searchLayout = new QHBoxLayout(searchView_);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    searchLabel_ = new QLabel(searchView_);
    searchLabel_->setObjectName(QStringLiteral("searchLabel"));
    searchLabel_->setTextFormat(Qt::PlainText);
    searchLabel_->setAlignment(Qt::AlignCenter);
    QFont searchFont = searchLabel_->font();
    searchFont.setPixelSize(18);
    searchFont.setBold(true);
    searchLabel_->setFont(searchFont);
    searchLabel_->setStyleSheet(QStringLiteral("color: white;"));
    searchLayout->addWidget(searchLabel_);
    // The box is in no layout, so that it can overlap the outline. Its place is set by hand, and
    // later changes keep this top edge.
    searchView_->setGeometry(0, kSearchBoxTop, 40, 40);
    searchView_->hide();

    controller.awakeFromNib(*this);
    setNavigationTitle(controller.title());
}

// The child widgets still exist here, since QWidget deletes them only after this body, so the
// outline can be used for the release.
ContactListWidget::~ContactListWidget() {
    releaseController();
}

void ContactListWidget::releaseController() {
    // The outline lets go of the data source before the controller drops it.
    outline_->listModel().setSource(nullptr);
    outline_->releaseController();
    // After an earlier release the pointer is null, so the destructor does not detach the view a
    // second time.
    if (controller_ != nullptr) {
        controller_->detachView();
        controller_ = nullptr;
    }
}

ContactListOutline& ContactListWidget::outline() {
    return *outline_;
}

void ContactListWidget::dataSourceChanged(ContactListSource* source) {
    outline_->listModel().setSource(source);
}

void ContactListWidget::setNavigationTitle(const QString& title) {
    platform::appkit::setPlainText(*navigationTitle_, title);
}

void ContactListWidget::hideNavigationBar() {
    navigationView_->hide();
}

void ContactListWidget::setSearchViewHidden(bool hidden) {
    searchView_->setVisible(!hidden);
    if (!hidden) {
        // Puts the box above its siblings, as the outline fills the same area.
        searchView_->raise();
    }
}

void ContactListWidget::setSearchLabelText(const QString& text) {
    platform::appkit::setPlainText(*searchLabel_, text);
}

double ContactListWidget::widthOfSearchText(const QString& text) const {
    // Measured in the label's own bold 18-pixel font, without the layout's margins of 4 on each
    // side: a text 50 wide needs a box of 58.
    return QFontMetricsF(searchLabel_->font()).horizontalAdvance(text);
}

double ContactListWidget::viewWidth() const {
    return width();
}

void ContactListWidget::setSearchViewGeometry(int x, int width, int height) {
    searchView_->setGeometry(x, searchView_->y(), width, height);
}

void ContactListWidget::popUpDropDownMenu(const QString& title,
                                          const std::vector<ContactListMenuItem>& items) {
    // The old menu goes only when the next one is made, so dropDownMenu() stays valid after the
    // menu closes. On the first call the pointer is null and the delete does nothing.
    delete dropDownMenu_;
    dropDownMenu_ = new QMenu(title, this);
    for (const ContactListMenuItem& item : items) {
        if (item.separator) {
            dropDownMenu_->addSeparator();
            continue;
        }
        QAction* action = platform::appkit::addPlainAction(*dropDownMenu_, item.title);
        action->setCheckable(true);
        action->setChecked(item.checked);
        // Copied because the caller's items may be gone by the time the user picks one.
        const ContactListMenuItem::Action choice = item.action;
        connect(action, &QAction::triggered, this, [this, choice] {
            if (controller_ == nullptr) {
                return;
            }
            if (choice == ContactListMenuItem::Action::ShowRegularContacts) {
                controller_->showRegularContacts();
            } else if (choice == ContactListMenuItem::Action::ShowBlockedContacts) {
                controller_->showBlockedContacts();
            }
        });
    }
    // popup returns at once and the choice arrives later through triggered. The point is the
    // button's lower left corner, so under a button 20 high the menu opens 20 below its top.
    dropDownMenu_->popup(dropDownButton_->mapToGlobal(QPoint(0, dropDownButton_->height())));
}

} // namespace lists
