/*
 * Checks how messages, contact changes and timers turn into rows, table calls and unread counts. A
 * new message changes the rows at once, while loading from the store and redrawing after contact
 * changes wait for a delayed update, which settle runs. The first call of source creates the list,
 * so its place in a test decides whether messages are seen live or only found in the store. Rows
 * show the resulting order; the fake table's calls show how the view was told.
 */
#include "ui/quorvane/lists/conversations/ChatListSource.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "ui/quorvane/lists/common/StraplineGenerator.h"
#include "ui/quorvane/lists/common/VXStrapline.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/tests/ChatListFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ChatListSourceTest : public liststest::ChatListFixture {
protected:
    ChatListSourceTest() {
        alice_ = contact(2);
        alice_->nickname = "Alice";
        bob_ = contact(3);
        bob_->nickname = "Bob";
        // The group shares id 2 with alice_, so a mix-up of contact and group would merge their
        // rows.
        lounge_ = group(2);
        lounge_->name = "Lounge";
    }

    Q::Contact* alice_ = nullptr;
    Q::Contact* bob_ = nullptr;
    Q::Group* lounge_ = nullptr;
};

TEST_F(ChatListSourceTest, NewestConversationRisesToTheTopAndKeepsOneRowPerPartner) {
    (void)source();
    table_.calls.clear();
    for (int i = 0; i < 10; ++i) {
        // The first message inserts a row. The other nine find alice_ already on top and only
        // change row 0.
        receive(alice_, me(), "a" + std::to_string(i), 100 + i);
    }
    EXPECT_THAT(rows(), ElementsAre(alice_));
    EXPECT_THAT(previews(), ElementsAre("a9"));

    receive(bob_, me(), "b", 200);
    EXPECT_THAT(rows(), ElementsAre(bob_, alice_));
    // The user's reply to Alice is her conversation too, and brings it back up.
    send(alice_, "reply", 300);
    EXPECT_THAT(rows(), ElementsAre(alice_, bob_));
    EXPECT_THAT(previews(), ElementsAre("reply", "b"));

    // After the ten messages bob_ is inserted above alice_, which puts her in row 1. The reply to
    // her then moves row 1 to the top and reports the moved row as changed, since its preview is
    // new.
    EXPECT_THAT(table_.calls,
                ElementsAre("insert", "changed 0", "changed 0", "changed 0", "changed 0",
                            "changed 0", "changed 0", "changed 0", "changed 0", "changed 0",
                            "insert", "move 1", "changed 0"));
}

TEST_F(ChatListSourceTest, TheUsersOwnMessageFromAnotherDeviceIsInItsTargetsRow) {
    (void)source();
    // The partner is the sender here, but the target in the message after it; both must lead to
    // alice_.
    receive(alice_, me(), "hi", 100);
    // Written on another device, it reaches us as received with the user as sender.
    receive(me(), alice_, "hello from my phone", 200);
    EXPECT_THAT(rows(), ElementsAre(alice_));
    EXPECT_THAT(previews(), ElementsAre("hello from my phone"));
}

TEST_F(ChatListSourceTest, ContactAndGroupOfOneIdAreSeparateRows) {
    (void)source();
    // Both partners have id 2, and two rows must result.
    receive(alice_, me(), "private", 100);
    receive(bob_, lounge_, "group", 200);
    EXPECT_THAT(rows(), ElementsAre(lounge_, alice_));
    EXPECT_THAT(previews(), ElementsAre("Bob: group", "private"));
}

TEST_F(ChatListSourceTest, HistoryMessagesAndMessagesWithoutPartnerAreNotListed) {
    (void)source();
    Q::Message* const history = receivedMessage(alice_, me(), "text/plain", "old");
    // This delivery type marks the message as history, which must not make a row even though it is
    // announced like a new one.
    history->deliveryType = 3;
    api::VX_EmitEvent("messages.new", history);
    api::VX_ReleaseMessage(history);

    // With no target there is nobody to list the message under.
    Q::Message* const nowhere = ownMessage(nullptr, "text/plain", "lost");
    api::VX_EmitEvent("messages.new.outgoing", nowhere);
    api::VX_ReleaseMessage(nowhere);

    EXPECT_THAT(rows(), IsEmpty());
}

TEST_F(ChatListSourceTest, ViewThatDoesNotAnimateIsReloadedAfterEveryAddition) {
    // The table is asked whether it animates, and a no replaces insertions and moves by a full
    // reload. The third message would otherwise be a move from row 1.
    table_.animated = false;
    (void)source();
    table_.calls.clear();
    receive(alice_, me(), "one", 100);
    receive(bob_, me(), "two", 200);
    receive(alice_, me(), "three", 300);
    EXPECT_THAT(table_.calls, ElementsAre("reload", "reload", "reload"));
    EXPECT_THAT(rows(), ElementsAre(alice_, bob_));
}

TEST_F(ChatListSourceTest, LoadingFromTheStoreListsConversationsNewestFirstAndRestoresUnread) {
    // No list exists yet, so these messages reach only the store and the counter. The newest per
    // partner are 300 for lounge_, 200 for bob_ and 110 for alice_, which is the order expected
    // after loading.
    receive(alice_, me(), "old", 100, true);
    receive(alice_, me(), "older news", 110, true);
    send(lounge_, "to the group", 300);
    receive(bob_, me(), "middle", 200, true);
    // Bob's count was read in this session already; Alice's is only in the store.
    ConversationUnreadCount::Instance()->Clear(alice_, false);
    ConversationUnreadCount::Instance()->SetCount(bob_, false, 5);

    // Known contacts are needed for the load to happen at all.
    roster_.count = 3;
    (void)source();
    // Creating the source only schedules the load; the rows come with the delayed update.
    EXPECT_THAT(rows(), IsEmpty());
    settle();

    EXPECT_THAT(rows(), ElementsAre(lounge_, bob_, alice_));
    EXPECT_THAT(previews(), ElementsAre("to the group", "middle", "older news"));
    // The stored count fills in what memory lacks, so alice_ gets her 2 back. bob_ keeps the 5
    // already in memory, as a count from this session takes precedence over the stored one.
    EXPECT_EQ(memoryUnread(alice_), 2);
    EXPECT_EQ(memoryUnread(bob_), 5);
    EXPECT_EQ(table_.calls.back(), "reload");
}

TEST_F(ChatListSourceTest, ReloadsOnlyWhenTheKnownContactsChangeAndNotWhileSaving) {
    receive(alice_, me(), "stored", 100, true);
    (void)source();
    settle();
    // No contact known: even the forced first update loads nothing.
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_EQ(source().nKnownContacts(), 0U);

    roster_.count = 1;
    // A contact is known now, but while the connection is saving the update must still not load.
    api::VX_SetVariableInt("connection.state", lists::ChatListSource::kConnectionSaving);
    api::VX_EmitEvent("contact.changed", alice_);
    settle();
    EXPECT_THAT(rows(), IsEmpty());

    // Out of the saving state the next update loads. Two changes in a row are settled by one wait.
    api::VX_SetVariableInt("connection.state", 100);
    api::VX_EmitEvent("contact.changed", alice_);
    api::VX_EmitEvent("contact.changed", bob_);
    settle();
    EXPECT_THAT(rows(), ElementsAre(alice_));
    EXPECT_EQ(source().nKnownContacts(), 1U);

    // The same contacts: no reload, the rows only draw again.
    table_.calls.clear();
    // The number of known contacts is still 1, so this change gives no reason to read the store
    // again.
    api::VX_EmitEvent("contact.changed", alice_);
    settle();
    EXPECT_THAT(table_.calls, ElementsAre("display"));
    table_.calls.clear();

    // A forced update loads again on top of the rows there are.
    source().update();
    settle();
    // The load reports two reloads, yet alice_ keeps a single row: loaded conversations are merged
    // with those already listed.
    EXPECT_THAT(table_.calls, ElementsAre("reload", "reload"));
    EXPECT_THAT(rows(), ElementsAre(alice_));
}

TEST_F(ChatListSourceTest, BurstOfContactChangesRedrawsTheRowsOnceAfterTheDelay) {
    receive(alice_, me(), "hello", 100, true);
    receive(bob_, me(), "hi", 200, true);
    roster_.count = 2;
    (void)source();
    // This load takes in the known contacts, so the changes below find the number unchanged and
    // lead to a redraw alone.
    settle();
    ASSERT_THAT(rows(), ElementsAre(bob_, alice_));
    table_.calls.clear();

    // Presence arriving for every contact after a sign-in, say.
    api::VX_EmitEvent("contact.changed", alice_);
    timers_.advance(100);
    // The second change starts the 250 ms wait anew. At 300 the first change is long due but the
    // second is only 200 old, so nothing has been drawn; at 350 one redraw serves both.
    api::VX_EmitEvent("contact.changed", bob_);
    timers_.advance(200);
    EXPECT_THAT(table_.calls, IsEmpty());
    timers_.advance(50);
    EXPECT_THAT(table_.calls, ElementsAre("display"));
    EXPECT_THAT(rows(), ElementsAre(bob_, alice_));
}

// The members a group's row counts go with a kick or a leave: another member's (the server
// tells of it as a member update) and the user's own (he hears only that he is out).
TEST_F(ChatListSourceTest, AGroupRowsMemberCountFollowsKicksAndLeaves) {
    // The user is among the five members, which matters for the last count below.
    for (Q::Contact* member : {me(), alice_, bob_, contact(4), contact(5)}) {
        api::VX_AddGroupMember(lounge_, member);
    }
    (void)source();
    receive(bob_, lounge_, "hi", 100);
    ASSERT_THAT(rows(), ElementsAre(lounge_));
    // The text is built anew on each call from the partner in row 0, so it tells the group's
    // present member count and not one remembered by the row.
    const auto members = [this] {
        lists::VXStrapline strapline;
        lists::StraplineGenerator::appendContactableInfo(
            source().objectValue(0)->pTarget(), strapline,
            lists::strapline_context::kConversationList);
        return strapline.items.empty() ? std::string() : strapline.items.front().text.toStdString();
    };
    EXPECT_EQ(members(), "5 users");
    table_.calls.clear();

    // One member less, 5 to 4, reaches the row as a redraw after the usual 250 ms.
    api::VX_RemoveGroupMember(lounge_, alice_);
    timers_.advance(250);
    EXPECT_EQ(members(), "4 users");
    EXPECT_THAT(table_.calls, ElementsAre("display"));

    // Kicked himself: the group is gone for him, and he is no longer among its members.
    table_.calls.clear();
    // Being out of the group takes the user himself off the count, 4 to 3, but the conversation
    // stays listed.
    api::VX_DeleteGroup(lounge_->id);
    timers_.advance(250);
    ASSERT_THAT(rows(), ElementsAre(lounge_));
    EXPECT_EQ(members(), "3 users");
    EXPECT_THAT(table_.calls, ElementsAre("display"));
}

TEST_F(ChatListSourceTest, RowsDrawAgainEveryMinuteOnlyWhileShown) {
    (void)source();
    receive(alice_, me(), "hello", 100);
    // Runs any update still waiting, so that a late redraw is not taken for one of the minute
    // timer's.
    settle();
    table_.calls.clear();

    // Hidden: the ages wait until the page is shown, which draws it anyway.
    timers_.advance(2 * lists::ChatListSource::kAgeRefreshMs);
    EXPECT_THAT(table_.calls, IsEmpty());

    source().setShown(true);
    // Showing the list twice must neither start a second timer nor double the redraws: each period
    // below gives one display.
    source().setShown(true);
    // Stopping one millisecond short shows that the first redraw comes after a full period and not
    // on being shown.
    timers_.advance(lists::ChatListSource::kAgeRefreshMs - 1);
    EXPECT_THAT(table_.calls, IsEmpty());
    timers_.advance(1);
    EXPECT_THAT(table_.calls, ElementsAre("display"));
    // The timer repeats by itself, without another call to setShown.
    timers_.advance(lists::ChatListSource::kAgeRefreshMs);
    EXPECT_THAT(table_.calls, ElementsAre("display", "display"));

    source().setShown(false);
    // Hiding stops the timer, so two more periods leave the record as it was.
    timers_.advance(2 * lists::ChatListSource::kAgeRefreshMs);
    EXPECT_THAT(table_.calls, ElementsAre("display", "display"));
}

TEST_F(ChatListSourceTest, EmptyStoreGivesEmptyList) {
    // Contacts are known, so the load does run; an empty result still reloads the table once.
    roster_.count = 4;
    (void)source();
    settle();
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_THAT(table_.calls, ElementsAre("reload"));
}

TEST_F(ChatListSourceTest, GroupWhoseNewestStoredRowFollowsABreakShowsHistoryAvailable) {
    receive(bob_, lounge_, "before the break", 100, true);
    receive(alice_, me(), "private before the break", 200, true);
    // The break falls after the newest stored message of both conversations, but only the group's
    // preview gives way to a placeholder. The private conversation keeps its last text.
    ConversationStore::Instance()->MarkSessionBreaks();

    roster_.count = 2;
    (void)source();
    settle();
    ASSERT_THAT(rows(), ElementsAre(alice_, lounge_));
    EXPECT_THAT(previews(), ElementsAre("private before the break", "History Available"));
    // Row 1 is the group, placed by the time of its stored message, 100 against 200 for alice_.
    // Its item holds a made-up message of the missed-history type: complete, without a sender, and
    // with a correlation id that is not zero.
    Q::Message* const placeholder = source().items()[1]->pMessage();
    EXPECT_EQ(placeholder->type, "quorvane/x-gmissed");
    EXPECT_EQ(placeholder->deliveryType, 1);
    EXPECT_TRUE(placeholder->isComplete);
    EXPECT_EQ(placeholder->sender(), nullptr);
    EXPECT_NE(placeholder->correlationId, 0);
}

TEST_F(ChatListSourceTest, DeleteAllEmptiesTheListTheStoreAndTheCounts) {
    (void)source();
    receive(alice_, me(), "one", 100, true);
    receive(bob_, lounge_, "two", 200, true);
    // The source deletes at once and asks nothing; the confirmation belongs to the controller.
    source().deleteAll();
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_EQ(memoryUnread(alice_), 0);
    EXPECT_EQ(memoryUnread(lounge_), 0);
    EXPECT_TRUE(ConversationStore::Instance()->LoadConversationList().empty());
    EXPECT_EQ(table_.calls.back(), "reload");
}

TEST_F(ChatListSourceTest, DeleteStrangersKeepsContactsPrivilegedUsersAndGroups) {
    Q::Contact* const friendOnList = contact(10);
    Q::Contact* const stranger = contact(11);
    Q::Contact* const vip = contact(12);
    // vip is not put on the contact list, so this privilege alone must save the conversation.
    vip->privileges = 0x200000;
    Q::Group* const contactList = group(0);
    // Membership in group 0 is what makes a contact known; stranger is left out of it.
    api::VX_AddGroupMember(contactList, friendOnList);
    roster_.count = 5;
    (void)source();

    receive(friendOnList, me(), "friend", 100, true);
    receive(stranger, me(), "stranger", 200, true);
    receive(vip, me(), "vip", 300, true);
    receive(bob_, lounge_, "group", 400, true);
    ASSERT_EQ(rows().size(), 4U);

    // Of four rows only stranger goes. The others keep their order by time: 400, 300 and 100.
    source().deleteStrangers();
    EXPECT_THAT(rows(), ElementsAre(lounge_, vip, friendOnList));
    EXPECT_THAT(windows_.closed, ElementsAre(stranger));
    EXPECT_EQ(memoryUnread(stranger), 0);
    // The stranger's stored conversation is removed, giving -1, while the one of vip keeps its
    // unread message.
    EXPECT_EQ(storedUnread(stranger), -1);
    EXPECT_EQ(storedUnread(vip), 1);
}

TEST_F(ChatListSourceTest, DeleteStrangersWhileOfflineDeletesNothing) {
    (void)source();
    receive(alice_, me(), "stranger", 100, true);
    roster_.count = 2;
    // alice_ is on no contact list and would be deleted if the user were online. Offline the call
    // must leave her row, her window and her stored count alone.
    setOnlineStatus(0);
    source().deleteStrangers();
    EXPECT_THAT(rows(), ElementsAre(alice_));
    EXPECT_THAT(windows_.closed, IsEmpty());
    EXPECT_EQ(storedUnread(alice_), 1);
}

TEST_F(ChatListSourceTest, MarkAllAsReadClearsMemoryAndStoredCounts) {
    (void)source();
    receive(alice_, me(), "one", 100, true);
    receive(bob_, lounge_, "two", 200, true);
    ASSERT_EQ(memoryUnread(lounge_), 1);
    table_.calls.clear();
    // Two conversations with one unread message each bring the total from 2 to 1 to 0, hence the
    // two redraws below.
    source().markAllAsRead();
    EXPECT_EQ(memoryUnread(alice_), 0);
    EXPECT_EQ(memoryUnread(lounge_), 0);
    // 0 and not -1: reading clears the stored count but keeps the conversation.
    EXPECT_EQ(storedUnread(alice_), 0);
    EXPECT_EQ(storedUnread(lounge_), 0);
    EXPECT_THAT(rows(), ElementsAre(lounge_, alice_));
    // The badges are redrawn as the total changes.
    EXPECT_THAT(table_.calls, ElementsAre("display", "display"));
}

TEST_F(ChatListSourceTest, UserChangeEmptiesTheListAndTheMemoryCountsButNotTheStore) {
    (void)source();
    receive(alice_, me(), "one", 100, true);
    ASSERT_THAT(rows(), ElementsAre(alice_));
    // The rows and the counts in memory belong to the signed-in user and go with him, while the
    // stored conversation and its count of 1 stay.
    api::VX_EmitEvent("user/changed", nullptr);
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_EQ(memoryUnread(alice_), 0);
    EXPECT_EQ(storedUnread(alice_), 1);
}

TEST_F(ChatListSourceTest, SuspendedUpdaterHoldsTheRebuildBack) {
    receive(alice_, me(), "stored", 100, true);
    roster_.count = 1;
    // Suspended right after creation, before the first delayed update has had time to run.
    source().setSuspended(true);
    settle();
    EXPECT_THAT(rows(), IsEmpty());
    // Resuming carries out the held update at once, so the row is there without another settle.
    source().setSuspended(false);
    EXPECT_THAT(rows(), ElementsAre(alice_));
}

} // namespace
