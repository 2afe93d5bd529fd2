/*
 * Checks the group menu's fixed entries and what they do, using GroupMenuModel without widgets.
 * Chat and properties act at once, while leaving first asks if the model was given an alert
 * presenter. The fixture's fakes record each result in a list of its own.
 */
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
    // The second id does not fit into 32 bits; the entries must not depend on the id.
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
    // The fake records the group as its base type, Q::Contactable, and the matcher compares the
    // pointers.
    EXPECT_THAT(groupChatsOpened_, ElementsAre(group));
    EXPECT_THAT(left_, IsEmpty());

    // Without a presenter to ask through, the request goes at once.
    menu.perform(GroupMenuModel::kLeave);
    EXPECT_THAT(left_, ElementsAre(group));
    EXPECT_TRUE(alerts_.alerts().empty());

    menu.perform(GroupMenuModel::kProperties);
    EXPECT_THAT(openers_.groups, ElementsAre(group));
}

// "Leave group '<name>'?" on the list's window; only the second button, "Leave", leaves.
TEST_F(GroupMenuTest, LeavingAsksFirstWithCancelTheDefault) {
    Q::Group* const group = this->group(7);
    GroupMenuModel menu(group, &openers_, &alerts_, &mainWindow_);
    // Cancel (0) is answered first, so the check for an empty left_ in the second pass also proves
    // that cancelling did not leave the group.
    for (const int button : {0, 1}) {
        menu.perform(GroupMenuModel::kLeave);
        ASSERT_EQ(alerts_.unanswered(), 1U);
        const ui::Alert& asked = alerts_.alerts().back();
        EXPECT_TRUE(asked.message.startsWith(QStringLiteral("Leave group '")));
        EXPECT_EQ(asked.buttons, (QStringList{"Cancel", "Leave"}));
        EXPECT_EQ(asked.sheetWindow, &mainWindow_);
        EXPECT_THAT(left_, IsEmpty());
        ASSERT_TRUE(alerts_.answer(button));
    }
    // Exactly one request came from the two questions.
    EXPECT_THAT(left_, ElementsAre(group));
}

TEST_F(GroupMenuTest, HoldsTheGroupWhileItLives) {
    Q::Group* const group = this->group(7);
    // Compared as a difference, because the fixture holds references of its own.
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
