/*
 * Lists the user's groups for a store pop-up by walking the data store's group ids and dropping
 * those the filter flags exclude. Both the list and the single-group lookup read the premium level
 * from the group's flag bits, and each group fetched is released once it has been used.
 */
#include "ui/quorvane/store/FilterableGroupList.h"

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"

namespace store {

namespace {

// The mask keeps the two premium bits and the shift moves them to the bottom, so bits 10 read as
// 2. The record starts zeroed, so flags left unfilled give level 0.
unsigned premiumLevel(const Q::Group* group) {
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group, &record);
    return (record.flagBits & VX_GROUPDATA::kFlagAttribute11) >>
           VX_GROUPDATA::kFlagAttribute11Shift;
}

} // namespace

unsigned premiumLevelOfGroup(long long groupId) {
    Q::Group* group = api::VX_GetGroup(groupId, false);
    if (group == nullptr) {
        return 0;
    }
    const unsigned level = premiumLevel(group);
    api::VX_ReleaseGroup(group);
    return level;
}

std::vector<std::shared_ptr<lists::GroupListItem>> FilterableGroupList::groups() const {
    Q::Contact* me = hideGroupsNotOwnedByMe ? ui::VXGetMyHandle() : nullptr;
    std::vector<std::shared_ptr<lists::GroupListItem>> out;
    long long id = 0;
    if (!api::VX_GetFirstGroupId(&id)) {
        return out;
    }
    // The group with id 0 is the contact list, no group to buy for.
    if (id == 0) {
        id = api::VX_GetNextGroupId(0);
    }
    for (; id != 0; id = api::VX_GetNextGroupId(id)) {
        Q::Group* group = api::VX_GetGroup(id, false);
        // Nothing was fetched, so there is nothing to release; the loop still moves on to the next
        // id.
        if (group == nullptr) {
            continue;
        }
        bool skip = false;
        if (hideGroupsNotOwnedByMe) {
            std::uint32_t capability = 0;
            // Without an own contact nobody owns anything.
            skip = me == nullptr || !api::VX_GetGroupMemberCapability(group, me, &capability) ||
                   capability != 33;
        }
        if (!skip) {
            const unsigned level = premiumLevel(group);
            // With both flags set only this branch runs, so level 0 passes and level 2 is dropped.
            if (hidePremiumGroups) {
                skip = level != 0;
            } else if (hideFreeGroups) {
                skip = level == 0;
            }
        }
        if (!skip) {
            out.push_back(std::make_shared<lists::GroupListItem>(group));
        }
        api::VX_ReleaseGroup(group);
    }
    return out;
}

} // namespace store
