/*
 * Keeps a sorted table of the data store's groups and slides a member list over it for the group
 * the user opens. awakeFromNib comes first, since without a view or data source the other calls do
 * little or nothing. A shown member list lives in contactListController_; going back moves it to
 * retiring_, where it stays alive through the slide until a delayed call removes it. A group
 * fetched from the data store in this code is released again once it has been used.
 */
#include "ui/quorvane/lists/contacts/GroupListController.h"

#include "core/api/ApiGroups.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"

#include <algorithm>
#include <map>
#include <string>

namespace lists {

namespace {

// The member list goes a second after it has slid out.
constexpr std::uint32_t kRemoveMemberListDelayMs = 1000;

// Calls the function with every group id of the data store after 0 (the contact list), in
// ascending order.
template <class F>
void forEachGroupId(F&& visit) {
    long long id = 0;
    if (!api::VX_GetFirstGroupId(&id)) {
        return;
    }
    // Walking from the first id: asking for the id after 0 finds nothing while the
    // contact-list group has not been made.
    for (;;) {
        // Ids up to 0 are walked but not visited. With -5, 0 and 7, the step after -5 gives 0, the
        // contact list is found and the walk goes on, 7 is visited, and the 0 that follows 7 ends
        // it.
        if (id > 0) {
            visit(static_cast<std::int64_t>(id));
        }
        const long long next = api::VX_GetNextGroupId(id);
        if (next == 0) {
            // 0 is also the contact-list group itself, which may follow a negative id.
            Q::Group* const contactList = id < 0 ? api::VX_GetGroup(0, false) : nullptr;
            if (contactList == nullptr) {
                return;
            }
            // The group was fetched only to learn whether it exists, so the reference goes back at
            // once.
            api::VX_ReleaseGroup(contactList);
        }
        id = next;
    }
}

} // namespace

// Only subscribes; the rows stay empty until update runs. The handlers ask for the view each time
// because the controller may have none.
GroupListSource::GroupListSource(GroupListController& controller) : controller_(controller) {
    unreadMessages_ = api::ScopedSubscription::Variable("messages.unread", [this] {
        if (GroupListView* view = controller_.view()) {
            view->setNeedsDisplay();
        }
    });
    groupsChanged_ = api::subscribe<api::events::GroupsChanged>([this] { update(); });
    userChanged_ = api::subscribe<api::events::UserChanged>([this] { update(); });
}

GroupListSource::~GroupListSource() {
    // The subscriptions end before the rows go, because their handlers reach into this object.
    unreadMessages_.reset();
    groupsChanged_.reset();
    userChanged_.reset();
    items_.clear();
}

void GroupListSource::update() {
    // Every refill makes new items, so a row number or item kept from before may no longer match
    // the table.
    items_.clear();
    forEachGroupId([this](std::int64_t id) {
        Q::Group* const group = api::VX_GetGroup(id, true);
        if (group != nullptr) {
            // The item is made before the release below, while this function's own reference still
            // holds the group.
            items_.push_back(std::make_shared<GroupListItem>(group));
        }
        api::VX_ReleaseGroup(group);
    });
    sortGroups();
    if (GroupListView* view = controller_.view()) {
        view->reloadData();
    }
}

void GroupListSource::sortGroups() {
    // Equal items give false in both directions, as the sort requires of its comparison.
    std::stable_sort(
        items_.begin(), items_.end(),
        [](const std::shared_ptr<GroupListItem>& left,
           const std::shared_ptr<GroupListItem>& right) { return left->compare(*right) < 0; });
}

std::shared_ptr<GroupListItem> GroupListSource::itemAtRow(int row) const {
    if (row < 0 || row >= numberOfRows()) {
        return nullptr;
    }
    // The shared pointer keeps the item alive for the caller even if an update clears the rows
    // meanwhile.
    return items_[static_cast<std::size_t>(row)];
}

// Defined here and not in the header, where ContactListController is only declared and a
// unique_ptr to it could not be destroyed.
GroupListController::GroupListController() = default;

GroupListController::~GroupListController() {
    detachView();
}

void GroupListController::awakeFromNib(GroupListView& view) {
    // Set before the first update, which finds the view through the controller to reload the
    // table.
    view_ = &view;
    dataSource_ = std::make_unique<GroupListSource>(*this);
    dataSource_->update();
}

void GroupListController::detachView() {
    // The views go while their controllers still live, since removeMemberList takes a reference to
    // the controller. After an earlier detach view_ is null, and the destructor's call has nothing
    // left to remove.
    if (view_ != nullptr) {
        for (Retiring& retiring : retiring_) {
            view_->removeMemberList(*retiring.controller);
        }
        if (contactListController_ != nullptr) {
            view_->removeMemberList(*contactListController_);
        }
    }
    retiring_.clear();
    contactListController_.reset();
    dataSource_.reset();
    view_ = nullptr;
}

QString GroupListController::title() const {
    return ui::LocalizedString("Groups");
}

void GroupListController::doubleClick(int row) {
    if (dataSource_ == nullptr) {
        return;
    }
    const std::shared_ptr<GroupListItem> item = dataSource_->itemAtRow(row);
    if (item == nullptr) {
        return;
    }
    animateToGroupContactList(api::VX_GetGroupId(item->pGroup()));
    // Focus comes after the slide-in, which loads the member list's view. Without a view no list
    // was made.
    if (view_ != nullptr && contactListController_ != nullptr) {
        view_->focusMemberList(*contactListController_);
    }
}

void GroupListController::animateToGroupContactList(std::int64_t groupId) {
    if (view_ == nullptr) {
        return;
    }
    if (contactListController_ != nullptr) {
        // A list already shown goes as if the user had gone back first.
        navigationBack();
    }
    // navigationBack has moved the former controller to retiring_, so this assignment destroys
    // nothing that is still sliding out.
    contactListController_ = std::make_unique<ContactListController>(groupId);
    view_->setNavigationTitle(contactListController_->title());
    view_->slideInMemberList(*contactListController_);
    // The member list has a view to hide the bar of only after slideInMemberList has loaded it.
    // Its title is already in this controller's bar.
    contactListController_->hideNavigationBar();
}

void GroupListController::navigationBack() {
    if (contactListController_ == nullptr || view_ == nullptr) {
        return;
    }
    view_->slideOutMemberList(*contactListController_);
    Retiring& retiring = retiring_.emplace_back();
    retiring.controller = std::move(contactListController_);
    // Taken after the move, which leaves contactListController_ null. The delayed call uses the
    // address only to find the entry again, so several lists can wait at once, each with its own
    // delay.
    ContactListController* const leaving = retiring.controller.get();
    retiring.removal.schedule(kRemoveMemberListDelayMs,
                              [this, leaving] { removeContactListController(leaving); });
    view_->setNavigationTitle(ui::LocalizedString("Groups"));
}

void GroupListController::removeContactListController(ContactListController* memberList) {
    const auto found = std::find_if(retiring_.begin(), retiring_.end(), [&](const Retiring& r) {
        return r.controller.get() == memberList;
    });
    if (found == retiring_.end()) {
        return;
    }
    if (view_ != nullptr) {
        // The view is removed first, because erasing the entry destroys the controller.
        view_->removeMemberList(*found->controller);
    }
    retiring_.erase(found);
}

std::vector<GroupListMenuItem> GroupListController::navigationDropDownItems() const {
    // Null while no member list is shown, and then no item is checked, since the map holds no null
    // group.
    Q::Group* const shown =
        contactListController_ != nullptr ? contactListController_->hGroup() : nullptr;
    // By the names' bytes; a later group of the same name takes the earlier one's place.
    std::map<std::string, Q::Group*> byName;
    forEachGroupId([&](std::int64_t id) {
        Q::Group* const group = api::VX_GetGroup(id, false);
        if (group == nullptr) {
            return;
        }
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(group, &record);
        // Ids arrive in ascending order, so if 3 and 8 are both called Team, the single item
        // carries tag 8. A group without a name is filed under the empty string.
        byName[record.szName != nullptr ? record.szName : ""] = group;
        // The data store keeps the group while the menu is built.
        api::VX_ReleaseGroup(group);
    });
    std::vector<GroupListMenuItem> items;
    items.reserve(byName.size());
    // Byte order puts Zoo before apple, as capitals come before small letters; the table itself
    // ignores case.
    for (const auto& [name, group] : byName) {
        items.push_back({QString::fromUtf8(name),
                         static_cast<std::int64_t>(api::VX_GetGroupId(group)), group == shown});
    }
    return items;
}

void GroupListController::navigationDropDown() {
    if (view_ != nullptr) {
        view_->popUpGroupsMenu(ui::LocalizedString("Groups"), navigationDropDownItems());
    }
}

void GroupListController::navigateMenuItemClicked(std::int64_t tag) {
    // The item carries an id and not a pointer, so a group that has gone while the menu was open
    // is simply not found.
    Q::Group* const group = api::VX_GetGroup(tag, false);
    if (group == nullptr) {
        return;
    }
    if (contactListController_ == nullptr) {
        animateToGroupContactList(tag);
    } else {
        // A list already on screen switches groups in place, without a slide, so the title has to
        // be renewed here.
        contactListController_->setHGroup(group);
        if (view_ != nullptr) {
            view_->setNavigationTitle(contactListController_->title());
        }
    }
    // Released last, so the group is held while the member list takes it over.
    api::VX_ReleaseGroup(group);
}

Q::Group* GroupListController::groupForMenuAtRow(int row) const {
    if (dataSource_ == nullptr) {
        return nullptr;
    }
    const std::shared_ptr<GroupListItem> item = dataSource_->itemAtRow(row);
    // The pointer comes from the row's item, and no reference is taken here for the caller.
    return item != nullptr ? item->pGroup() : nullptr;
}

} // namespace lists
