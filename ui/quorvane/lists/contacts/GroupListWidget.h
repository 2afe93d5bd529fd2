#pragma once

#include "ui/quorvane/lists/common/RowAvatars.h"
#include "ui/quorvane/lists/contacts/GroupListController.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <map>

class QLabel;
class QMenu;
class QToolButton;

namespace lists {

class ContactListWidget;

// The group list's rows as a Qt list model.
class GroupListModel final : public QAbstractListModel {
public:
    explicit GroupListModel(GroupListController& controller, QObject* parent = nullptr);

    void reload();
    // The row's item, null outside the rows.
    [[nodiscard]] std::shared_ptr<GroupListItem> itemAt(const QModelIndex& index) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    GroupListController& controller_;
};

// Paints a group row: avatar, name, description and strapline; no unread badge.
class GroupListDelegate final : public QStyledItemDelegate {
public:
    // The avatars come from the pictures, decoded away from the paint.
    explicit GroupListDelegate(QObject* parent = nullptr,
                               ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    RowAvatars avatars_;
};

// The group table: a double-click opens the group's members, a right-click selects the row
// and shows the group menu.
class GroupListTableView final : public QListView {
public:
    GroupListTableView(GroupListController& controller, MenuServices menus,
                       QWidget* parent = nullptr);

    // The group menu for the row at the point (in the viewport), after making it the only
    // selected row when it was not selected; null below the last row. The caller owns it.
    [[nodiscard]] QMenu* menuForPoint(const QPoint& point);
    void releaseController() { controller_ = nullptr; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    GroupListController* controller_ = nullptr;
    MenuServices menus_;
};

// The group list on screen: a navigation bar (back button, title that drops down every
// group) above the group table, and the member list that slides in over it.
class GroupListWidget final : public QWidget, public GroupListView {
public:
    GroupListWidget(GroupListController& controller, MenuServices menus, QWidget* parent = nullptr);
    ~GroupListWidget() override;
    GroupListWidget(const GroupListWidget&) = delete;
    GroupListWidget& operator=(const GroupListWidget&) = delete;

    void reloadData() override;
    void setNeedsDisplay() override;
    void setNavigationTitle(const QString& title) override;
    void slideInMemberList(ContactListController& memberList) override;
    void slideOutMemberList(ContactListController& memberList) override;
    void removeMemberList(ContactListController& memberList) override;
    void focusMemberList(ContactListController& memberList) override;
    void popUpGroupsMenu(const QString& title,
                         const std::vector<GroupListMenuItem>& items) override;

    // The controller goes first: its view is detached and no longer called.
    void releaseController();

    [[nodiscard]] GroupListTableView* tableView() const { return tableView_; }
    [[nodiscard]] QToolButton* navigationTitle() const { return navigationTitle_; }
    [[nodiscard]] QToolButton* navigationBackButton() const { return backButton_; }
    [[nodiscard]] ContactListWidget* memberListWidget(ContactListController& memberList) const;
    [[nodiscard]] QMenu* groupsMenu() const { return groupsMenu_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The table and the member lists in their places for the content's size.
    void placeContent();
    void slide(QWidget* widget, const QRect& to);
    [[nodiscard]] QRect contentFrame() const;

    GroupListController* controller_ = nullptr;
    MenuServices menus_;
    QToolButton* backButton_ = nullptr;
    QToolButton* navigationTitle_ = nullptr;
    QWidget* content_ = nullptr;
    GroupListTableView* tableView_ = nullptr;
    GroupListModel* model_ = nullptr;
    std::map<ContactListController*, QPointer<ContactListWidget>> memberLists_;
    QMenu* groupsMenu_ = nullptr;
};

} // namespace lists
