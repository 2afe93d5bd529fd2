/*
 * Drives the list's controller and reads the effects in the fixture's fakes, the conversation
 * store and the unread counter. A deletion comes in two halves, the request that raises an alert
 * and the answer by button index, and nothing may be lost before the second. Rows are numbered
 * from the newest conversation down, so the partner heard from last is row 0. Tests that look at
 * table calls clear them first, to see just those of the command.
 */
#include "ui/quorvane/lists/conversations/ChatListController.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/ChatListMenu.h"
#include "ui/quorvane/lists/conversations/tests/ChatListFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ChatListControllerTest : public liststest::ChatListFixture {
protected:
    ChatListControllerTest() {
        alice_ = contact(2);
        bob_ = contact(3);
        lounge_ = group(2);
        for (const char* name : {"Messaging/Chat/Contact", "Messaging/Chat/Group"}) {
            // Both names get the same handler, which records the partner it is asked to open. It
            // captures nothing and reaches the test through the context pointer registered with
            // it.
            api::VX_RegisterFunction(
                name,
                [](void* context, void* argument) -> std::size_t {
                    static_cast<ChatListControllerTest*>(context)->opened_.push_back(
                        static_cast<Q::Contactable*>(argument));
                    return 1;
                },
                this);
        }
        (void)controller();
    }
    ~ChatListControllerTest() override {
        // The handlers hold a pointer to this test, so both must be gone before it is; a later
        // call would otherwise reach a destroyed object.
        api::VX_UnregisterFunction("Messaging/Chat/Contact");
        api::VX_UnregisterFunction("Messaging/Chat/Group");
    }

    // The kinds and titles of the menu's entries, "-" for a separator.
    static std::vector<std::string> titles(const lists::ChatListMenu& menu) {
        // A separator is written as a dash whatever its title holds, so one comparison covers
        // entries, order and grouping.
        std::vector<std::string> result;
        for (const auto& entry : menu.entries) {
            result.push_back(entry.separator ? "-" : entry.title.toStdString());
        }
        return result;
    }

    Q::Contact* alice_ = nullptr;
    Q::Contact* bob_ = nullptr;
    Q::Group* lounge_ = nullptr;
    std::vector<Q::Contactable*> opened_;
};

TEST_F(ChatListControllerTest, DoubleClickOpensTheChatOfTheRowsPartnerByKind) {
    receive(alice_, me(), "private", 100);
    receive(bob_, lounge_, "group", 200);
    // Row 0 is lounge_ at 200 and row 1 is alice_ at 100. Rows -1 and 2 lie just outside the two
    // rows and must open nothing, so exactly two partners are recorded.
    controller().doubleClick(0);
    controller().doubleClick(1);
    controller().doubleClick(-1);
    controller().doubleClick(2);
    EXPECT_THAT(opened_, ElementsAre(lounge_, alice_));
}

TEST_F(ChatListControllerTest, DeleteConfirmationAnswersDeleteAllCancelOrDeleteStrangers) {
    ASSERT_THAT(alerts_.alerts(), IsEmpty());
    controller().deleteAll();
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    const ui::Alert& alert = alerts_.alerts().front();
    EXPECT_EQ(alert.message, "Delete Messages");
    EXPECT_EQ(alert.informativeText, "Are you sure you wish to empty the messages list?");
    // The order matters to the answers below, which are indexes into it: 0 deletes all, 1 cancels,
    // 2 deletes strangers.
    EXPECT_EQ(alert.buttons, QStringList({"Delete All", "Cancel", "Delete Strangers"}));
    // Return answers Cancel: nothing is lost by a stray key.
    EXPECT_EQ(alert.defaultButton, 1);

    // Cancel keeps everything.
    receive(alice_, me(), "stranger", 100, true);
    // Both conversations arrive while the question is still open, and the answer has to deal with
    // the list as it then stands.
    receive(bob_, lounge_, "group", 200, true);
    alerts_.answer(1);
    EXPECT_EQ(rows().size(), 2U);

    // Delete Strangers: the group stays.
    roster_.count = 2;
    controller().deleteAll();
    alerts_.answer(2);
    EXPECT_THAT(rows(), ElementsAre(lounge_));
    // Nothing puts alice_ on the contact list, so she counts as a stranger; her chat window is
    // closed along with her row.
    EXPECT_THAT(windows_.closed, ElementsAre(alice_));

    // Delete All.
    controller().deleteAll();
    alerts_.answer(0);
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_TRUE(ConversationStore::Instance()->LoadConversationList().empty());
}

TEST_F(ChatListControllerTest, AnswerAfterTheControllerWentChangesNothing) {
    controller().deleteAll();
    // The controller goes while its question is still open. The alert can still be answered, and
    // the answer must then find the controller gone instead of calling into it.
    controller_.reset();
    EXPECT_TRUE(alerts_.answer(0));
}

TEST_F(ChatListControllerTest, MenuOfAContactRowAndOfAGroupRow) {
    receive(alice_, me(), "private", 100);
    receive(bob_, lounge_, "group", 200);

    const auto groupMenu = controller().menuForRow(0);
    ASSERT_TRUE(groupMenu.has_value());
    EXPECT_EQ(groupMenu->title, "Chat");
    // Only the group can be muted; the contact's menu below starts with Delete and ends with
    // Profile in place of Properties.
    EXPECT_THAT(titles(*groupMenu), ElementsAre("Mute", "-", "Delete", "-", "Properties"));
    EXPECT_FALSE(groupMenu->entries.front().checked);

    const auto contactMenu = controller().menuForRow(1);
    ASSERT_TRUE(contactMenu.has_value());
    EXPECT_THAT(titles(*contactMenu), ElementsAre("Delete", "-", "Profile"));
    // The menu carries the row's item itself, which ties a command chosen later to the
    // conversation rather than to a position that may have shifted.
    EXPECT_EQ(contactMenu->item, source().items()[1]);

    // With two rows, 2 is the first row past the end. It gives no menu, as a negative row does.
    EXPECT_FALSE(controller().menuForRow(2).has_value());
    EXPECT_FALSE(controller().menuForRow(-1).has_value());
}

TEST_F(ChatListControllerTest, MuteFlipsTheGroupsFlagAndMovesItsCountOutOfTheUnmutedTotal) {
    receive(bob_, lounge_, "one", 100, true);
    receive(bob_, lounge_, "two", 110, true);
    ASSERT_EQ(ConversationUnreadCount::Instance()->UnmutedTotal(), 2);
    table_.calls.clear();

    auto menu = controller().menuForRow(0);
    // Muting moves the two unread messages out of the unmuted total, 2 to 0, but leaves the full
    // total at 2. The row's content is unchanged, so the table only has to draw again.
    controller().perform(*menu, lists::ChatListMenu::Action::Mute);
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(lounge_, &record);
    EXPECT_EQ(record.uUserSettings & 1U, 1U);
    EXPECT_EQ(ConversationUnreadCount::Instance()->UnmutedTotal(), 0);
    EXPECT_EQ(ConversationUnreadCount::Instance()->Total(), 2);
    EXPECT_THAT(table_.calls, ElementsAre("display"));
    // A menu is a snapshot, so the tick shows only in one asked for after the change.
    menu = controller().menuForRow(0);
    EXPECT_TRUE(menu->entries.front().checked);

    // The same action a second time clears the flag and brings the count back into the unmuted
    // total.
    controller().perform(*menu, lists::ChatListMenu::Action::Mute);
    api::VX_GetGroupInfo(lounge_, &record);
    EXPECT_EQ(record.uUserSettings & 1U, 0U);
    EXPECT_EQ(ConversationUnreadCount::Instance()->UnmutedTotal(), 2);
}

TEST_F(ChatListControllerTest, DeleteDropsTheConversationItsCountsItsRowAndItsWindow) {
    receive(alice_, me(), "one", 100, true);
    receive(bob_, me(), "two", 200, true);
    // alice_ is the older conversation, hence row 1. The same menu serves both attempts, since
    // cancelling leaves her item in the list.
    const auto menu = controller().menuForRow(1);
    table_.calls.clear();
    controller().perform(*menu, lists::ChatListMenu::Action::Delete);
    // The row's Delete asks first, Cancel being the default; Cancel keeps the conversation.
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "Delete Messages");
    EXPECT_EQ(alerts_.alerts()[0].buttons, QStringList({"Delete", "Cancel"}));
    EXPECT_EQ(alerts_.alerts()[0].defaultButton, 1);
    ASSERT_TRUE(alerts_.answer(1));
    EXPECT_EQ(rows().size(), 2U);
    EXPECT_THAT(windows_.closed, IsEmpty());
    controller().perform(*menu, lists::ChatListMenu::Action::Delete);
    ASSERT_TRUE(alerts_.answer(0));
    EXPECT_THAT(rows(), ElementsAre(bob_));
    EXPECT_EQ(memoryUnread(alice_), 0);
    // -1 means the store has no such conversation any more; a conversation that was merely read
    // would give 0.
    EXPECT_EQ(storedUnread(alice_), -1);
    EXPECT_EQ(storedUnread(bob_), 1);
    EXPECT_THAT(windows_.closed, ElementsAre(alice_));
    EXPECT_EQ(table_.calls.back(), "reload");
}

TEST_F(ChatListControllerTest, PropertiesOpenTheGroupPageOrTheContactDetails) {
    receive(alice_, me(), "one", 100);
    receive(bob_, lounge_, "two", 200);
    // One action leads to two kinds of window, chosen by the partner of the row: lounge_ is row 0,
    // alice_ row 1. The menu is a temporary that lives until the end of the statement, long enough
    // for perform.
    controller().perform(*controller().menuForRow(0), lists::ChatListMenu::Action::Properties);
    controller().perform(*controller().menuForRow(1), lists::ChatListMenu::Action::Properties);
    EXPECT_THAT(windows_.groupPages, ElementsAre(lounge_));
    EXPECT_THAT(windows_.contactDetails, ElementsAre(alice_));
}

} // namespace
