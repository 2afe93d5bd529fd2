/*
 * Shows the groups in a table and slides a group's member list in over it. The constructor builds
 * the bar, the table and its model, then hands the widget to the controller as its view, and the
 * controller calls back to reload, slide lists and pop up the groups menu. Clicks go the other
 * way, from the buttons and the table to the controller. The model keeps no rows and reads the
 * controller's data source on each request. The widget and the table hold controller pointers that
 * releaseController() clears, so their handlers test them before use.
 */
#include "ui/quorvane/lists/contacts/GroupListWidget.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"
#include "ui/quorvane/lists/contacts/ContactListWidget.h"
#include "ui/quorvane/lists/contacts/ListRowPainter.h"
#include "ui/quorvane/lists/menus/MnuGroup.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lists {

namespace {

constexpr int kSlideMs = 250;

} // namespace

GroupListModel::GroupListModel(GroupListController& controller, QObject* parent)
    : QAbstractListModel(parent), controller_(controller) {}

// An empty reset is enough because no rows are stored here: attached views drop their indexes and
// selection and ask rowCount() and data() again, which read whatever source the controller has by
// then.
void GroupListModel::reload() {
    beginResetModel();
    endResetModel();
}

std::shared_ptr<GroupListItem> GroupListModel::itemAt(const QModelIndex& index) const {
    const GroupListSource* source = controller_.dataSource();
    if (source == nullptr || !index.isValid()) {
        return nullptr;
    }
    return source->itemAtRow(index.row());
}

// A flat list has rows only under the invalid root index, so a valid parent, which is a row
// itself, gets 0 children.
int GroupListModel::rowCount(const QModelIndex& parent) const {
    const GroupListSource* source = controller_.dataSource();
    return (parent.isValid() || source == nullptr) ? 0 : source->numberOfRows();
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const {
    // The delegate paints from the item itself, so the name given here serves the view's keyboard
    // search and screen readers. Other roles get an invalid QVariant, which leaves the view's
    // defaults in force.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    const std::shared_ptr<GroupListItem> item = itemAt(index);
    return item != nullptr ? QVariant(item->groupName()) : QVariant();
}

GroupListDelegate::GroupListDelegate(QObject* parent, ui::AvatarPictureCache& pictures)
    : QStyledItemDelegate(parent), avatars_(parent, pictures) {}

void GroupListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The cast succeeds only while the view uses a GroupListModel directly. With a proxy model in
    // between it gives null and the rows stay unpainted.
    const auto* model = dynamic_cast<const GroupListModel*>(index.model());
    const std::shared_ptr<GroupListItem> item = model != nullptr ? model->itemAt(index) : nullptr;
    if (item == nullptr) {
        return;
    }
    painter->save();
    // The option is const, so a copy takes the index's data for the background. The row itself is
    // laid out from the untouched option, and after the background, which would otherwise cover
    // it.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    ListRowPainter::paintBackground(*painter, background);
    ListRowPainter::paintGroupRow(*painter, option, *item, avatars_.pictures());
    painter->restore();
}

QSize GroupListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& /*index*/) const {
    // Group rows are as tall as contact rows because paintGroupRow() lays them out with the
    // contact cell's geometry.
    return {option.rect.width(), ContactListItemCell::kRowHeight};
}

GroupListTableView::GroupListTableView(GroupListController& controller, MenuServices menus,
                                       QWidget* parent)
    : QListView(parent), controller_(&controller), menus_(menus) {
    setObjectName(QStringLiteral("groupListTable"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Holds because sizeHint() gives the same height for each row; it lets the view measure one
    // row instead of all. A height that varied by row would break the layout.
    setUniformItemSizes(true);
}

QMenu* GroupListTableView::menuForPoint(const QPoint& point) {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || controller_ == nullptr) {
        return nullptr;
    }
    if (!selectionModel()->isSelected(index)) {
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current index to the row without touching the selection made just
        // before.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    Q::Group* group = controller_->groupForMenuAtRow(index.row());
    // The row stays selected even when the controller has no group for it and no menu is made.
    return group != nullptr ? new MnuGroup(group, menus_, this) : nullptr;
}

void GroupListTableView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuForPoint(event->pos());
    if (menu == nullptr) {
        return;
    }
    // popup() returns at once, so the menu has to outlive this handler; with this attribute it
    // deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void GroupListTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (controller_ != nullptr) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // A double-click below the last row is reported too, as row -1. The base handler is not
        // called, so the view emits no doubleClicked() and starts no editor.
        controller_->doubleClick(index.isValid() ? index.row() : -1);
    }
    event->accept();
}

GroupListWidget::GroupListWidget(GroupListController& controller, MenuServices menus,
                                 QWidget* parent)
    : QWidget(parent), controller_(&controller), menus_(menus) {
    setObjectName(QStringLiteral("GroupList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* navigationView = new QWidget(this);
    navigationView->setObjectName(QStringLiteral("navigationView"));
    auto* bar = new QHBoxLayout(navigationView);
    bar->setContentsMargins(6, 2, 6, 2);
    backButton_ = new QToolButton(navigationView);
    backButton_->setObjectName(QStringLiteral("navigationBackButton"));
    backButton_->setArrowType(Qt::LeftArrow);
    backButton_->setAutoRaise(true);
    backButton_->hide();
    bar->addWidget(backButton_);
    navigationTitle_ = new QToolButton(navigationView);
    navigationTitle_->setObjectName(QStringLiteral("navigationTitle"));
    navigationTitle_->setAutoRaise(true);
    navigationTitle_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(navigationTitle_, 1, Qt::AlignHCenter);
    // As wide as the back button on the other side, so that the title sits in the middle while the
    // button shows.
    bar->addSpacing(backButton_->sizeHint().width());
    layout->addWidget(navigationView);
    connect(backButton_, &QToolButton::clicked, this, [this] {
        if (controller_ != nullptr) {
            controller_->navigationBack();
        }
    });
    connect(navigationTitle_, &QToolButton::clicked, this, [this] {
        if (controller_ != nullptr) {
            controller_->navigationDropDown();
        }
    });

    // The table and the member lists are placed by hand so that they can slide.
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("groupListContent"));
    layout->addWidget(content_, 1);
    // The children of content_ have no layout, so its resizes are caught here and eventFilter()
    // has placeContent() set their geometry.
    content_->installEventFilter(this);
    tableView_ = new GroupListTableView(controller, menus_, content_);
    model_ = new GroupListModel(controller, tableView_);
    tableView_->setModel(model_);
    // The view does not take ownership of a delegate; its parent, the table, deletes it, as it
    // does the model.
    tableView_->setItemDelegate(new GroupListDelegate(tableView_));

    setNavigationTitle(controller.title());
    // Comes last because the controller may call back into the view, which needs the table, the
    // model and the title button in place.
    controller.awakeFromNib(*this);
}

GroupListWidget::~GroupListWidget() {
    releaseController();
}

void GroupListWidget::releaseController() {
    tableView_->releaseController();
    // Null on a second call, such as the destructor's after an explicit release, so detachView()
    // is called once.
    if (controller_ != nullptr) {
        GroupListController* controller = controller_;
        controller->detachView();
        controller_ = nullptr;
    }
    model_->reload();
}

// Starts at (0, 0) since the table and the member lists are placed in the coordinates of content_,
// their parent.
QRect GroupListWidget::contentFrame() const {
    return QRect(QPoint(0, 0), content_->size());
}

bool GroupListWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

// Puts each widget where a finished slide would leave it, without animation. With a content width
// of 300 and a member list shown, the table goes to x = -300, the shown list to 0 and the other
// lists to 300; with none shown, the table is at 0.
void GroupListWidget::placeContent() {
    if (tableView_ == nullptr) {
        return;
    }
    const QRect frame = contentFrame();
    const bool membersShown = controller_ != nullptr && controller_->contactListController();
    tableView_->setGeometry(membersShown ? frame.translated(-frame.width(), 0) : frame);
    for (const auto& [list, widget] : memberLists_) {
        // The QPointer turns null when its widget is deleted elsewhere, while the map entry stays.
        if (widget != nullptr) {
            const bool shown =
                controller_ != nullptr && list == controller_->contactListController();
            widget->setGeometry(shown ? frame : frame.translated(frame.width(), 0));
        }
    }
}

void GroupListWidget::slide(QWidget* widget, const QRect& to) {
    // Nobody would see the movement of a hidden widget, so it goes straight to its end place.
    if (!isVisible()) {
        widget->setGeometry(to);
        return;
    }
    auto* animation = new QPropertyAnimation(widget, "geometry", widget);
    animation->setDuration(kSlideMs);
    // Starting from the present geometry lets a slide that is turned round midway go back from
    // where it is. The animation is the widget's child, so it cannot outlive it.
    animation->setStartValue(widget->geometry());
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void GroupListWidget::reloadData() {
    model_->reload();
}

void GroupListWidget::setNeedsDisplay() {
    // The rows are painted on the viewport. A repaint, unlike a reset, keeps the selection and the
    // scroll position.
    tableView_->viewport()->update();
}

void GroupListWidget::setNavigationTitle(const QString& title) {
    platform::appkit::setPlainTitle(*navigationTitle_, title);
}

void GroupListWidget::slideInMemberList(ContactListController& memberList) {
    // The content's frame is the table's whole place, wherever the table is now.
    const QRect frame = contentFrame();
    auto* widget = new ContactListWidget(memberList, menus_, content_);
    memberLists_[&memberList] = widget;
    widget->setGeometry(frame.translated(frame.width(), 0));
    // A child added to a parent that is already visible stays hidden until shown. It is first
    // placed one width to the right, so it does not flash over the table.
    widget->show();
    slide(widget, frame);
    slide(tableView_, frame.translated(-frame.width(), 0));
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    backButton_->show();
}

// Only moves the list away. Its widget and map entry live on beyond the right edge until
// removeMemberList() is called for the same controller.
void GroupListWidget::slideOutMemberList(ContactListController& memberList) {
    const QRect frame = contentFrame();
    slide(tableView_, frame);
    if (ContactListWidget* widget = memberListWidget(memberList)) {
        slide(widget, frame.translated(frame.width(), 0));
    }
    backButton_->hide();
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void GroupListWidget::removeMemberList(ContactListController& memberList) {
    const auto found = memberLists_.find(&memberList);
    if (found == memberLists_.end()) {
        return;
    }
    if (ContactListWidget* widget = found->second) {
        // The widget lets go of its controller first, because deleteLater() keeps it alive until
        // the event loop runs again. Deferring the deletion also lets calls into the widget that
        // are still on the stack finish.
        widget->releaseController();
        widget->hide();
        widget->deleteLater();
    }
    memberLists_.erase(found);
}

void GroupListWidget::focusMemberList(ContactListController& memberList) {
    if (ContactListWidget* widget = memberListWidget(memberList)) {
        widget->outlineView()->setFocus();
    }
}

ContactListWidget* GroupListWidget::memberListWidget(ContactListController& memberList) const {
    const auto found = memberLists_.find(&memberList);
    // Null both for an unknown controller and for a widget already deleted, so callers need one
    // test.
    return found != memberLists_.end() ? found->second.data() : nullptr;
}

void GroupListWidget::popUpGroupsMenu(const QString& title,
                                      const std::vector<GroupListMenuItem>& items) {
    // One menu is kept at a time. Building it afresh takes the check marks from the items each
    // time, not from what earlier clicks toggled; deleting null the first time does nothing.
    delete groupsMenu_;
    groupsMenu_ = new QMenu(title, this);
    for (const GroupListMenuItem& item : items) {
        QAction* action = platform::appkit::addPlainAction(*groupsMenu_, item.title);
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setData(QVariant::fromValue<qlonglong>(item.tag));
        // Copied by value because the action fires after this call has returned, when the items
        // may be gone.
        const std::int64_t tag = item.tag;
        connect(action, &QAction::triggered, this, [this, tag] {
            if (controller_ != nullptr) {
                controller_->navigateMenuItemClicked(tag);
            }
        });
    }
    // The menu opens at the title button's bottom left corner.
    groupsMenu_->popup(navigationTitle_->mapToGlobal(QPoint(0, navigationTitle_->height())));
}

} // namespace lists
