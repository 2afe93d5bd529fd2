#pragma once

#include "core/api/ScopedSubscription.h"
#include "platform/appkit/NextTurn.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"

#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Q {
class Group;
} // namespace Q

namespace lists {

class ContactListController;
class GroupListController;

// An item of the group list's drop-down: a group by name, its id as the tag.
struct GroupListMenuItem {
    QString title;
    std::int64_t tag = 0;
    bool checked = false;

    friend bool operator==(const GroupListMenuItem&, const GroupListMenuItem&) = default;
};

// The group list's layout as its controller drives it: the table, the navigation bar with
// its back button and title, and the member list that slides in over the table.
class GroupListView {
public:
    virtual ~GroupListView() = default;
    virtual void reloadData() = 0;
    // Only what is drawn changed (unread counts).
    virtual void setNeedsDisplay() = 0;
    virtual void setNavigationTitle(const QString& title) = 0;
    // Loads the member list's view (awakeFromNib), places it right of the table and slides
    // it in while the table slides out to the left; the back button fades in.
    virtual void slideInMemberList(ContactListController& memberList) = 0;
    // The table slides back and the member list out to the right; the back button fades out.
    virtual void slideOutMemberList(ContactListController& memberList) = 0;
    // Removes the member list's view (its controller goes next).
    virtual void removeMemberList(ContactListController& memberList) = 0;
    // The member list takes the keyboard focus.
    virtual void focusMemberList(ContactListController& memberList) = 0;
    virtual void popUpGroupsMenu(const QString& title,
                                 const std::vector<GroupListMenuItem>& items) = 0;

protected:
    GroupListView() = default;
    GroupListView(const GroupListView&) = default;
    GroupListView& operator=(const GroupListView&) = default;
};

// The group list's rows: every group of the data store but the contact list (id 0), by name
// without regard to case. Refilled on "groups.changed" and "user/changed"; a change of
// "messages.unread" only redraws.
class GroupListSource final {
public:
    explicit GroupListSource(GroupListController& controller);
    ~GroupListSource();
    GroupListSource(const GroupListSource&) = delete;
    GroupListSource& operator=(const GroupListSource&) = delete;

    void update();
    // Stable: groups of the same name keep the data store's order.
    void sortGroups();

    [[nodiscard]] int numberOfRows() const { return static_cast<int>(items_.size()); }
    // Null outside the rows.
    [[nodiscard]] std::shared_ptr<GroupListItem> itemAtRow(int row) const;
    [[nodiscard]] const std::vector<std::shared_ptr<GroupListItem>>& items() const {
        return items_;
    }

private:
    GroupListController& controller_;
    std::vector<std::shared_ptr<GroupListItem>> items_;
    api::ScopedSubscription unreadMessages_;
    api::ScopedSubscription groupsChanged_;
    api::ScopedSubscription userChanged_;
};

// The main window's list of groups. A double-click slides the list aside and shows the
// group's members (a ContactListController in group mode) under a navigation bar with a back
// button, the group's title and a drop-down of every group. Main thread only.
class GroupListController final {
public:
    GroupListController();
    ~GroupListController();
    GroupListController(const GroupListController&) = delete;
    GroupListController& operator=(const GroupListController&) = delete;

    // The view is loaded: makes the data source and fills it.
    void awakeFromNib(GroupListView& view);
    // The view goes; so do the member lists, whose views it held.
    void detachView();

    [[nodiscard]] QString title() const;

    // A double-click on a row (-1: below the last row).
    void doubleClick(int row);
    void animateToGroupContactList(std::int64_t groupId);
    void navigationBack();
    void navigationDropDown();
    // Every group by name, ordered by the names' bytes; one item per name.
    [[nodiscard]] std::vector<GroupListMenuItem> navigationDropDownItems() const;
    void navigateMenuItemClicked(std::int64_t tag);
    // Lets go of a member list that has slid out.
    void removeContactListController(ContactListController* memberList);

    // The group of the row whose menu a right-click asks for; null for no row.
    [[nodiscard]] Q::Group* groupForMenuAtRow(int row) const;

    [[nodiscard]] ContactListController* contactListController() const {
        return contactListController_.get();
    }
    [[nodiscard]] GroupListSource* dataSource() const { return dataSource_.get(); }
    [[nodiscard]] GroupListView* view() const { return view_; }
    // Member lists that have slid out and wait to be removed.
    [[nodiscard]] std::size_t retiringCount() const { return retiring_.size(); }

private:
    struct Retiring {
        std::unique_ptr<ContactListController> controller;
        platform::appkit::DelayedCall removal;
    };

    GroupListView* view_ = nullptr;
    std::unique_ptr<GroupListSource> dataSource_;
    std::unique_ptr<ContactListController> contactListController_;
    std::list<Retiring> retiring_;
};

} // namespace lists
