#include "ui/quorvane/lists/menus/tests/MenuFixture.h"

#include "core/api/Group.h"
#include "ui/quorvane/lists/menus/GroupMenuModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace menutest {
namespace {

using lists::GroupMenuModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using GroupMenuTest = MenuFixture;

TEST_F(GroupMenuTest, AnyGroupHasTheSameFiveEnabledEntries) {
    for (const std::int64_t id : {std::int64_t{7}, std::int64_t{5000000000}}) {
        const GroupMenuModel menu(group(id), &openers_);
        EXPECT_THAT(describe(menu.items(), true),
                    ElementsAre("Chat", "-", "Leave", "-", "Properties"));
    }
}

TEST_F(GroupMenuTest, ActionsReachChatLeaveAndThePage) {
    Q::Group* const group = this->group(5000000000);
    GroupMenuModel menu(group, &openers_);
    menu.perform(GroupMenuModel::kChat);
    EXPECT_THAT(groupChatsOpened_, ElementsAre(group));
    EXPECT_THAT(left_, IsEmpty());

    // Leaving asks nothing: the request goes at once.
    menu.perform(GroupMenuModel::kLeave);
    EXPECT_THAT(left_, ElementsAre(group));
    EXPECT_TRUE(alerts_.alerts().empty());

    menu.perform(GroupMenuModel::kProperties);
    EXPECT_THAT(openers_.groups, ElementsAre(group));
}

TEST_F(GroupMenuTest, HoldsTheGroupWhileItLives) {
    Q::Group* const group = this->group(7);
    const int refs = group->refCount();
    {
        GroupMenuModel menu(group, nullptr);
        EXPECT_EQ(group->refCount(), refs + 1);
        // Without an opener "Properties" does nothing.
        menu.propertiesAction();
    }
    EXPECT_EQ(group->refCount(), refs);
}

} // namespace
} // namespace menutest
