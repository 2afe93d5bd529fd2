#pragma once

#include <memory>
#include <vector>

namespace lists {
class GroupListItem;
} // namespace lists

namespace store {

// Chooses the user's groups that a store pop-up offers: all of them, or only those the user
// owns, only the premium ones or only the free ones.
class FilterableGroupList final {
public:
    bool hideGroupsNotOwnedByMe = false;
    bool hideFreeGroups = false;
    // When set, hideFreeGroups is not applied.
    bool hidePremiumGroups = false;

    // A row for each group of the data store that passes, in ascending id order.
    [[nodiscard]] std::vector<std::shared_ptr<lists::GroupListItem>> groups() const;
};

// The group's premium level: the two-bit premium value, 0 for a free group.
[[nodiscard]] unsigned premiumLevelOfGroup(long long groupId);

} // namespace store
