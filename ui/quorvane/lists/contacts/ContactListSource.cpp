/*
 * Sorts the members of one group into the sections Nearby, Online, Offline and Banned, with an
 * optional section for the group itself on top. Group changes reach update, which the updater
 * turns into a delayed realUpdate, while search rebuilds at once. A rebuild empties the member
 * sections, fills them from the API, reloads the outline and reopens the sections on the next
 * turn. The section objects live as long as the source, so pointers to them and their collapsed
 * state survive rebuilds.
 */
#include "ui/quorvane/lists/contacts/ContactListSource.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiDistance.h"
#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "platform/appkit/NextTurn.h"
#include "ui/common/ListedContact.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXDelayedUpdater.h"
#include "ui/quorvane/lists/contacts/ContactListController.h"
#include "ui/quorvane/lists/contacts/ContactListOutline.h"

#include <array>
#include <vector>

namespace lists {

namespace {

// Group changes go through the updater with this delay, so a burst of them need not cause a
// rebuild each.
constexpr double kRebuildDelaySeconds = 0.25;
// Members closer than this many miles to the user are listed as nearby.
constexpr float kNearbyMiles = 10.0F;
constexpr std::uint32_t kAwaitingAcceptance = 256;

// This is also the order of the sections on screen. Group is absent because its single row is made
// in the constructor and must not be cleared by a rebuild.
constexpr std::array kContactSectionTypes = {
    ContactListSectionType::Nearby, ContactListSectionType::Online, ContactListSectionType::Offline,
    ContactListSectionType::Banned};

// Without a filter everyone matches. A null nickname counts as empty text, so it fails any filter
// that is not empty.
bool nicknameMatches(const char* nickname, const std::optional<QString>& filter) {
    if (!filter.has_value() || filter->isEmpty()) {
        return true;
    }
    return QString::fromUtf8(nickname != nullptr ? nickname : "")
        .contains(*filter, Qt::CaseInsensitive);
}

} // namespace

ContactListSource::ContactListSource(ContactListController& controller)
    : ContactListSource(controller, true) {}

// Banned is the one section that starts collapsed; the others open at the first autoExpand.
ContactListSource::ContactListSource(ContactListController& controller, bool rebuildNow)
    : controller_(controller), nearby_(ui::LocalizedString("Nearby")),
      online_(ui::LocalizedString("online (plural)", "Online")),
      offline_(ui::LocalizedString("offline (plural)", "Offline")),
      banned_(ui::LocalizedString("Banned"), true, true),
      updater_(
          std::make_unique<ui::VXDelayedUpdater>([this] { realUpdate(); }, kRebuildDelaySeconds)) {
    // Without a group the source stays empty, because realUpdate returns at once when group_ is
    // null.
    if (Q::Group* group = controller.hGroup()) {
        groupId_ = api::VX_GetGroupId(group);
        // This retain is balanced by the release in the destructor.
        group_ = static_cast<Q::Group*>(api::VX_RetainGroup(group));
        unreadMessages_ = api::ScopedSubscription::Variable("messages.unread",
                                                            [this] { unreadMessagesChanged(); });
        groupSubscription_ = api::ScopedSubscription::Group(group_, [this] { update(); });
        groupSection_ =
            std::make_unique<ContactListSection>(ui::LocalizedString("Group Chat"), false);
        groupSection_->items.emplace_back(std::make_shared<GroupListItem>(group_));
    }
    if (rebuildNow) {
        realUpdate();
    }
}

ContactListSource::~ContactListSource() {
    // A scheduled autoExpand and a waiting rebuild see that the source has gone.
    anchor_.reset();
    updater_->setNeedsUpdate(false);
    // Rows hold a pointer back to this source and may be shared, so clear cuts that pointer before
    // the source goes.
    for (const ContactListSectionType type : kContactSectionTypes) {
        sectionOfType(type)->clear();
    }
    // The subscriptions call into this object and one of them watches the group, so both end
    // before the group is released.
    unreadMessages_.reset();
    groupSubscription_.reset();
    api::VX_ReleaseGroup(group_);
}

void ContactListSource::update() {
    updater_->setNeedsUpdate(true);
}

void ContactListSource::setSuspended(bool suspended) {
    updater_->setSuspended(suspended);
}

// Goes past the updater, so the list follows each typed character without the delay.
void ContactListSource::search(const QString& filter) {
    filter_ = filter;
    realUpdate();
}

void ContactListSource::realUpdate() {
    if (group_ == nullptr) {
        return;
    }
    std::uint32_t count = 0;
    // The first call asks only for the number of members; the second fills arrays of that size and
    // may write a different count. The loop below is therefore bounded by both the count and the
    // array size.
    api::VX_GetGroupMembers(group_, nullptr, nullptr, &count);
    std::vector<Q::Contact*> contacts(count, nullptr);
    std::vector<std::uint32_t> states(count, 0);
    if (count != 0) {
        api::VX_GetGroupMembers(group_, contacts.data(), states.data(), &count);
    }
    for (const ContactListSectionType type : kContactSectionTypes) {
        sectionOfType(type)->clear();
    }
    for (std::uint32_t i = 0; i < count && i < contacts.size(); ++i) {
        const VX_CONTACTDATA record = ui::listedContactInfo(contacts[i]);
        if (!nicknameMatches(record.szNickname, filter_)) {
            continue;
        }
        const std::uint32_t state = states[i];
        ContactListSection* section = nullptr;
        // The order of the tests matters: a member awaiting acceptance or banned is placed by that
        // state, whatever the online status says.
        if (state == kAwaitingAcceptance) {
            section = &offline_;
        } else if (state == Q::kCapabilityBanned) {
            section = &banned_;
        } else if (record.nOnlineStatus == 0 || record.nOnlineStatus == 100) {
            section = &offline_;
        } else {
            section = &online_;
        }
        // Only members already judged online are tested for distance, so someone close by but
        // offline stays under Offline.
        if (section == &online_ && record.hUserData != nullptr &&
            api::VX_IsWithinDistance(record.hUserData, api::kDistanceMiles, kNearbyMiles)) {
            section = &nearby_;
        }
        section->items.emplace_back(
            std::make_shared<ContactListItem>(contacts[i], Q::GroupMemberData{state}, this));
    }
    reloadAndExpand();
}

void ContactListSource::reloadAndExpand() {
    if (ContactListOutline* outline = controller_.outlineView()) {
        outline->reloadData();
    }
    // The reload has closed the sections in the tree, and they are reopened on the next turn. The
    // handle yields null if the source has been destroyed by then.
    platform::appkit::performOnNextTurn([self = anchor_.handle()] {
        if (ContactListSource* const source = self.get()) {
            source->autoExpand();
        }
    });
}

void ContactListSource::autoExpand() {
    ContactListOutline* outline = controller_.outlineView();
    if (outline == nullptr) {
        return;
    }
    const int count = numberOfTopLevelRows();
    for (int index = 0; index < count; ++index) {
        const ContactListSection* section = sectionAtIndex(index);
        if (section != nullptr && !section->bCollapsed) {
            outline->expandSection(*section);
        }
    }
}

ContactListSection* ContactListSource::sectionOfType(ContactListSectionType type) const {
    switch (type) {
    case ContactListSectionType::Group:
        return groupSection_.get();
    case ContactListSectionType::Nearby:
        return &nearby_;
    case ContactListSectionType::Online:
        return &online_;
    case ContactListSectionType::Offline:
        return &offline_;
    case ContactListSectionType::Banned:
        return &banned_;
    case ContactListSectionType::None:
        break;
    }
    return nullptr;
}

// Maps a position on screen to a section by counting only those shown. With the group row visible
// and rows in Online and Banned, 0 is Group, 1 is Online, 2 is Banned and 3 is None.
ContactListSectionType ContactListSource::sectionTypeFromSectionIndex(int index) const {
    int shown = 0;
    if (!controller_.hideGroupItem() && groupId_ != 0 && groupSection_ != nullptr) {
        if (shown == index) {
            return ContactListSectionType::Group;
        }
        ++shown;
    }
    for (const ContactListSectionType type : kContactSectionTypes) {
        if (!sectionOfType(type)->items.empty()) {
            if (shown == index) {
                return type;
            }
            ++shown;
        }
    }
    return ContactListSectionType::None;
}

// Probes positions until None comes back, so the count cannot disagree with the mapping above.
int ContactListSource::numberOfTopLevelRows() const {
    int shown = 0;
    while (sectionTypeFromSectionIndex(shown) != ContactListSectionType::None) {
        ++shown;
    }
    return shown;
}

ContactListSection* ContactListSource::sectionAtIndex(int index) {
    // A position out of range maps to None and so gives null.
    return sectionOfType(sectionTypeFromSectionIndex(index));
}

ContactListRow ContactListSource::childOfSection(ContactListSection& section, int index) {
    // Sorting waits until a row is first asked for, so a section whose rows are never read costs
    // no sort. Reading items directly before this point can give another order.
    section.sortIfNeeded();
    return section.items.at(static_cast<std::size_t>(index));
}

int ContactListSource::numberOfChildren(const ContactListSection& section) {
    return static_cast<int>(section.items.size());
}

// Only a repaint is needed, since unread counts do not move members between sections. While
// suspended the change is skipped here, not queued.
void ContactListSource::unreadMessagesChanged() {
    if (updater_->suspended()) {
        return;
    }
    if (ContactListOutline* outline = controller_.outlineView()) {
        outline->setNeedsDisplay();
    }
}

} // namespace lists
