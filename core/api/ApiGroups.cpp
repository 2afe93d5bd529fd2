/*
 * Gives callers a flat interface to the groups in the shared Data store and to their member lists.
 * Data enters through VX_UpdateGroup, which copies the record fields whose mask bit is set, and
 * leaves through VX_GetGroupInfo, which packs them back into the same layout. Groups and contacts
 * are reference counted, and changes notify observers that may drop or alter the objects in use,
 * so the code holds extra references and works on snapshots. VX_DeleteGroup reuses the update path
 * to mark a group as left before taking it out.
 */
#include "core/api/ApiGroups.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiProfile.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/Events.h"
#include "core/api/Group.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace api {

namespace {

using Record = VX_GROUPDATA;

const char* textOf(const char* text) {
    return text != nullptr ? text : "";
}

// The longest long long, -9223372036854775808, has 20 characters, so 24 suffice and the conversion
// needs no error check.
std::string decimal(auto value) {
    char digits[24] = {};
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    return std::string(digits, written.ptr);
}

// An ownerId of 0 matches nobody; without that test a contact whose id is 0 would count as the
// owner.
bool isOwner(const Q::Group& group, const Q::Contact& contact) {
    return group.ownerId != 0 && contact.id == group.ownerId;
}

bool flag(const Record& record, std::uint8_t bit) {
    return (record.flagBits & bit) != 0;
}

// Tells the members who were or have become the owner that they changed, so that lists
// show the owner mark where it now belongs.
void notifyOwnerChange(Q::Group& group, long long previousOwner) {
    // Collected first, because a notification may change the member map, which would upset a loop
    // over it.
    std::vector<Q::Contact*> told;
    for (const auto& [contact, data] : group.members()) {
        if (contact->id == group.ownerId || (previousOwner != 0 && contact->id == previousOwner)) {
            told.push_back(contact);
        }
    }
    for (Q::Contact* contact : told) {
        // Keeps the contact in existence while its observers run, even if one of them releases it.
        const Q::Retained alive(contact);
        contact->notifyChanged();
    }
}

void applyUserSettings(Q::Group& group, std::uint32_t settings) {
    group.userSettings = settings;
    // The value is set locally in any case, but only groups of the user's own service reach the
    // profile and the server.
    const ServiceHandle* const mine = vexilon::Data::Instance()->MyService();
    if (mine == nullptr || group.service() != mine) {
        return;
    }
    // Group 42 with settings 3 stores "3" under "extgroup.42"; with settings 0 it stores empty
    // text and sends "0".
    const std::string path = "extgroup." + decimal(group.id);
    const std::string text = decimal(settings);
    // The profile keeps no entry for the default; the server is told the value all the same.
    StoreAndSendProfileValue(path, settings != 0 ? std::string_view(text) : std::string_view(),
                             text);
}

} // namespace

Q::Group* VX_CreateGroup(const VX_GROUPDATA* record) {
    auto* group = new Q::Group();
    VX_UpdateGroup(group, record);
    return group;
}

void VX_UpdateGroup(Q::Group* group, const VX_GROUPDATA* record) {
    if (group == nullptr || record == nullptr) {
        return;
    }
    const Record& r = *record;
    const std::uint32_t mask = r.uFlags;
    const auto has = [mask](std::uint32_t bit) { return (mask & bit) != 0; };
    // Sending the user settings or telling members may run code that drops the group.
    const Q::Retained alive(group);

    if (has(Record::kName)) {
        group->name = textOf(r.szName);
    }
    if (has(Record::kState)) {
        group->state = static_cast<int>(r.nState);
    }
    // Service and id are copied before the user settings further down, which need both: the
    // service decides whether to send, the id forms the path.
    if (has(Record::kService)) {
        group->setService(r.hService);
    }
    if (has(Record::kGroupId)) {
        group->id = r.groupId;
    }
    if (has(Record::kOwnerId)) {
        // Kept before it is overwritten, so that the former owner is told as well. The fields
        // below are not yet copied when these notifications run.
        const long long previous = group->ownerId;
        group->ownerId = r.ownerId;
        notifyOwnerChange(*group, previous);
    }
    if (has(Record::kDescription)) {
        group->description = textOf(r.szDescription);
    }
    if (has(Record::kAttribute1)) {
        group->attribute1 = textOf(r.szAttribute1);
    }
    if (has(Record::kAttribute5)) {
        group->attribute5 = static_cast<int>(r.nAttribute5);
    }
    if (has(Record::kMemberCount)) {
        group->setReportedMemberCount(r.nMemberCount);
    }
    if (has(Record::kAvatarId)) {
        group->avatarId = r.avatarId;
    }
    if (has(Record::kHasAvatar)) {
        group->hasAvatar = flag(r, Record::kFlagHasAvatar);
    }
    // Held as a number, not a flag: masked, then shifted down; VX_GetGroupInfo shifts it back up.
    if (has(Record::kAttribute11)) {
        group->attribute11 =
            (r.flagBits & Record::kFlagAttribute11) >> Record::kFlagAttribute11Shift;
    }
    if (has(Record::kAttribute12)) {
        group->attribute12 = flag(r, Record::kFlagAttribute12);
    }
    if (has(Record::kAttribute13Bit1)) {
        group->attribute13Bit1 = flag(r, Record::kFlagAttribute13Bit1);
    }
    if (has(Record::kAttribute13Bit0)) {
        group->attribute13Bit0 = flag(r, Record::kFlagAttribute13Bit0);
    }
    if (has(Record::kCategories)) {
        group->attribute3Empty = flag(r, Record::kFlagAttribute3Empty);
    }
    if (has(Record::kAttributes9And10)) {
        group->attribute9 = r.fAttribute9;
        group->attribute10 = r.fAttribute10;
    }
    if (has(Record::kCategories)) {
        // Replaces the whole list. Zero ends it early: 5, 9, 0, 7 gives 5 and 9, and a list that
        // starts with 0 just clears the categories.
        group->categories.clear();
        for (const std::uint16_t category : r.categoryIds) {
            if (category == 0) {
                break;
            }
            group->categories.push_back(category);
        }
    }
    if (has(Record::kUserSettings)) {
        applyUserSettings(*group, r.uUserSettings);
    }
    if (has(Record::kSubscription)) {
        group->subscriptionFlag = flag(r, Record::kFlagSubscription);
        group->subscription.productId = static_cast<int>(r.nSubscriptionValue);
    }
    if (has(Record::kBFlag)) {
        group->recordFlag = (r.bFlag & 1) != 0;
    }
    // Comes last, so that observers of the group see all the copied fields together.
    if (mask != 0) {
        group->notifyChanged();
    }
}

void VX_GetGroupInfo(const Q::Group* group, VX_GROUPDATA* record) {
    if (group == nullptr || record == nullptr) {
        return;
    }
    Record& r = *record;
    r.hService = group->service();
    r.groupId = group->id;
    r.ownerId = group->ownerId;
    // This and the other text pointers are borrowed and go stale once the group is destroyed or
    // the text changes; copy what must outlive that.
    r.szName = group->name.c_str();
    r.nState = static_cast<std::uint32_t>(group->state);
    r.szDescription = group->description.c_str();
    r.szAttribute1 = group->attribute1.c_str();
    r.nMemberCount = group->memberCount();
    r.uUserSettings = group->userSettings;
    r.nAttribute5 = static_cast<std::uint32_t>(group->attribute5);
    r.fAttribute9 = group->attribute9;
    r.fAttribute10 = group->attribute10;
    r.avatarId = group->avatarId;
    std::uint8_t bits = 0;
    bits |= group->hasAvatar ? Record::kFlagHasAvatar : 0;
    bits |= static_cast<std::uint8_t>(group->attribute11 << Record::kFlagAttribute11Shift);
    bits |= group->attribute12 ? Record::kFlagAttribute12 : 0;
    bits |= group->attribute13Bit0 ? Record::kFlagAttribute13Bit0 : 0;
    bits |= group->attribute13Bit1 ? Record::kFlagAttribute13Bit1 : 0;
    bits |= group->attribute3Empty ? Record::kFlagAttribute3Empty : 0;
    bits |= group->subscriptionFlag ? Record::kFlagSubscription : 0;
    r.flagBits = bits;
    r.nSubscriptionValue = static_cast<std::uint32_t>(group->subscription.productId);
    r.bFlag = group->recordFlag ? 1 : 0;
    // Clears all slots first, so a list shorter than kMaxCategories ends in the 0 at which
    // VX_UpdateGroup stops. Categories beyond the limit are left out.
    std::fill(std::begin(r.categoryIds), std::end(r.categoryIds), std::uint16_t{0});
    const std::size_t count =
        std::min<std::size_t>(group->categories.size(), Record::kMaxCategories);
    for (std::size_t i = 0; i < count; ++i) {
        r.categoryIds[i] = static_cast<std::uint16_t>(group->categories[i]);
    }
}

long long VX_GetGroupId(const Q::Group* group) {
    return group != nullptr ? group->id : 0;
}

Q::Group* VX_GetGroup(long long id, bool create) {
    return VX_GetGroupEx(id, create, true);
}

Q::Group* VX_GetGroupEx(long long id, bool create, bool insert) {
    vexilon::Data* const data = vexilon::Data::Instance();
    const bool stored = data->Groups().contains(id);
    Q::Group* const group = data->GetGroup(id, create, insert);
    // A group kept by the store gets the caller's reference on top of the store's; a new
    // group left out of the store already has only the caller's.
    if (group != nullptr && (stored || insert)) {
        group->retain();
    }
    return group;
}

bool VX_IsMemberOfGroup(const Q::Group* group) {
    return group != nullptr && vexilon::Data::Instance()->Groups().contains(group->id);
}

Q::Contactable* VX_RetainGroup(Q::Contactable* group) {
    if (group != nullptr) {
        group->retain();
    }
    return group;
}

void VX_ReleaseGroup(Q::Contactable* group) {
    if (group != nullptr) {
        group->release();
    }
}

void VX_DeleteGroup(long long id) {
    auto& groups = vexilon::Data::Instance()->Groups();
    const auto found = groups.find(id);
    if (found == groups.end()) {
        return;
    }
    Q::Group* const group = found->second;
    {
        // Holds the group through the removal and the update, whose observers may release it.
        const Q::Retained alive(group);
        // The user is out of the group (left, kicked, banned, or never listed): no longer one
        // of its members, so the count shown with it follows. A kicked user hears of no
        // member update of his own.
        if (Q::Contact* const me =
                group->service() != nullptr ? MyContactOf(group->service()) : nullptr) {
            group->removeMember(me);
        }
        // Settings 0 go through applyUserSettings, so for the user's own service the profile entry
        // is emptied and the server told.
        VX_GROUPDATA left;
        left.uFlags = Record::kState | Record::kUserSettings;
        left.nState = 2;
        left.uUserSettings = 0;
        VX_UpdateGroup(group, &left);
    }
    // The notification may have taken the group out already.
    const auto again = groups.find(id);
    // Only the address is compared, as the object may already be destroyed. When the entry is
    // missing or replaced, nothing more is released or emitted here.
    if (again == groups.end() || again->second != group) {
        return;
    }
    // Erased before the release, so the store does not point to a group that the release may
    // destroy.
    groups.erase(again);
    group->release();
    api::emitEvent<api::events::GroupsChanged>(nullptr);
}

bool VX_GetFirstGroupId(long long* id) {
    const auto& groups = vexilon::Data::Instance()->Groups();
    if (groups.empty()) {
        return false;
    }
    if (id != nullptr) {
        *id = groups.begin()->first;
    }
    return true;
}

// With ids 3, 7 and 9, 3 leads to 7 and 9 leads to 0. The id must still be stored, so a loop that
// deletes groups has to fetch the next id first.
long long VX_GetNextGroupId(long long id) {
    const auto& groups = vexilon::Data::Instance()->Groups();
    auto it = groups.find(id);
    if (it == groups.end() || ++it == groups.end()) {
        return 0;
    }
    return it->first;
}

void VX_SetGroupMember(Q::Group* group, Q::Contact* contact, std::uint32_t* capability) {
    if (group == nullptr || contact == nullptr || capability == nullptr) {
        return;
    }
    group->setMember(contact, *capability);
}

void VX_AddGroupMember(Q::Group* group, Q::Contact* contact) {
    std::uint32_t capability = Q::kCapabilityMember;
    VX_SetGroupMember(group, contact, &capability);
}

void VX_RemoveGroupMember(Q::Group* group, Q::Contact* contact) {
    if (group != nullptr) {
        group->removeMember(contact);
    }
}

void VX_ClearGroupMembers(Q::Group* group) {
    if (group != nullptr) {
        group->clearMembers(true);
    }
}

bool VX_GetGroupMemberCapability(const Q::Group* group, const Q::Contact* contact,
                                 std::uint32_t* capability) {
    return group != nullptr && group->memberCapability(contact, capability);
}

bool VX_IsGroupMember(const Q::Group* group, const Q::Contact* contact) {
    return VX_GetGroupMemberCapability(group, contact, nullptr);
}

void VX_GetGroupMembers(const Q::Group* group, Q::Contact** contacts, std::uint32_t* capabilities,
                        std::uint32_t* count) {
    if (count == nullptr) {
        return;
    }
    if (group == nullptr) {
        *count = 0;
        return;
    }
    const auto& members = group->members();
    // Tested before contacts, so a size query may pass a null array.
    if (*count == 0) {
        *count = static_cast<std::uint32_t>(members.size());
        return;
    }
    if (contacts == nullptr) {
        *count = 0;
        return;
    }
    std::uint32_t written = 0;
    // Stops at the array's size: with five members and *count 3, three are written and *count
    // stays 3.
    for (auto it = members.begin(); it != members.end() && written < *count; ++it, ++written) {
        Q::Contact* const contact = it->first;
        contacts[written] = contact;
        if (capabilities != nullptr) {
            // The owner is judged by the present ownerId, since VX_UpdateGroup can set it without
            // touching the stored capabilities.
            capabilities[written] =
                isOwner(*group, *contact) ? Q::kCapabilityOwner : it->second.capability;
        }
    }
    *count = written;
}

void VX_RemoveGroupMembersWhere(bool matchService, const ServiceHandle* service, bool matchStatus,
                                int onlineStatus) {
    // Removal notifies observers, who may change the store: work on a retained snapshot.
    std::vector<Q::Group*> groups;
    for (const auto& [id, group] : vexilon::Data::Instance()->Groups()) {
        group->retain();
        groups.push_back(group);
    }
    for (Q::Group* group : groups) {
        // A second snapshot, as removeMember changes the map being read.
        std::vector<Q::Contact*> leaving;
        for (const auto& [contact, data] : group->members()) {
            // A criterion that is switched off passes everyone: matchService alone takes all
            // contacts of the service, whatever their status.
            if ((!matchService || contact->service() == service) &&
                (!matchStatus || contact->onlineStatus == onlineStatus)) {
                leaving.push_back(contact);
            }
        }
        for (Q::Contact* contact : leaving) {
            group->removeMember(contact);
        }
        // Gives back the snapshot's reference, which may be the last one if an observer dropped
        // the group, so the pointer must not be used after this.
        group->release();
    }
}

} // namespace api
