/*
 * Drives the unread counts with received messages, direct settings, clearing and muting, then
 * compares the per-conversation entries and running totals with the two variables published
 * through the API. The fixture subscribes to both variables before a test body runs, so a test can
 * check whether a change was announced as well as its value. Muted groups stay in the overall
 * total and are left out of the unmuted one. The counts are a shared instance, reached directly or
 * through the API once bound.
 */
#include "core/quorvane/ConversationUnreadCount.h"

#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
#include "core/api/UnreadCountKeeper.h"
#include "tests/support/core/ConversationFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr const char* kUnread = "messages.unread";
constexpr const char* kUnmuted = "messages.unread.unmuted";

class ConversationUnreadCountTest : public qvtest::ConversationFixture {
protected:
    // Each subscription passes the address of its own counter, so notifications for the two
    // variables are counted apart.
    ConversationUnreadCountTest() {
        unreadChanges_ = api::VX_SubscribeVariable(countChange, kUnread, &unreadCalls_);
        unmutedChanges_ = api::VX_SubscribeVariable(countChange, kUnmuted, &unmutedCalls_);
    }
    // The subscriptions hold pointers to members of this object, so they must end before those
    // members are destroyed.
    ~ConversationUnreadCountTest() override {
        api::VX_UnsubscribeVariable(unreadChanges_);
        api::VX_UnsubscribeVariable(unmutedChanges_);
    }

    ConversationUnreadCount& counts() { return *ConversationUnreadCount::Instance(); }

    // Takes over the caller's reference: the message must not be used after this call unless the
    // caller holds another one.
    void count(Q::Message* message) {
        counts().OnNewMessage(message);
        message->release();
    }

    [[nodiscard]] static std::int64_t unread() { return api::VX_GetVariableInt64(kUnread); }
    [[nodiscard]] static std::int64_t unmuted() { return api::VX_GetVariableInt64(kUnmuted); }

    // Sets the group's own flag without calling SetMuted, so the counts can learn of the muting
    // only from the group.
    Q::Group* mutedGroup(std::int64_t id) {
        Q::Group* const room = group(id);
        room->userSettings |= 1;
        return room;
    }

    int unreadCalls_ = 0;
    int unmutedCalls_ = 0;

private:
    static void countChange(void* calls, void* /*argument*/) { ++*static_cast<int*>(calls); }

    vexilon::Subscription* unreadChanges_ = nullptr;
    vexilon::Subscription* unmutedChanges_ = nullptr;
};

TEST_F(ConversationUnreadCountTest, CountsAddUpAndMutingMovesAGroupOutOfTheUnmutedTotal) {
    for (int n = 0; n < 3; ++n) {
        count(receivedMessage(contact(7), me(), "text/plain", "private"));
    }
    // Two senders, one group: both messages belong to the entry of group 42, giving 3 + 2 = 5
    // overall.
    count(receivedMessage(contact(12), group(42), "text/plain", "group"));
    count(receivedMessage(contact(13), group(42), "text/plain", "group"));

    EXPECT_EQ(unread(), 5);
    EXPECT_EQ(unmuted(), 5);
    EXPECT_EQ(counts().PrivateTotal(), 3);
    EXPECT_EQ(counts().UnreadCount(contact(7), false), 3);
    EXPECT_EQ(counts().UnreadCount(group(42), true), 2);

    counts().SetMuted(group(42), true);
    EXPECT_EQ(unread(), 5);
    EXPECT_EQ(unmuted(), 3);
    // Muting twice must take the group's 2 messages off once: 5 - 2 = 3, not 1.
    counts().SetMuted(group(42), true);
    EXPECT_EQ(unmuted(), 3);
    counts().SetMuted(group(42), false);
    EXPECT_EQ(unmuted(), 5);
}

// Missed counts from the server may leave a conversation at the largest count; a message
// after them keeps it there instead of wrapping it negative.
TEST_F(ConversationUnreadCountTest, ACountAtTheLargestStaysThere) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    counts().SetCount(group(42), true, kMax);
    count(receivedMessage(contact(7), me(), "text/plain", "private"));
    count(receivedMessage(contact(12), group(42), "text/plain", "group"));
    EXPECT_EQ(counts().UnreadCount(group(42), true), kMax);
    // The private message adds 1 and the group message adds nothing, so the total is 2147483647 +
    // 1, which needs the 64-bit variable.
    EXPECT_EQ(unread(), std::int64_t{kMax} + 1);
    EXPECT_EQ(unmuted(), std::int64_t{kMax} + 1);
}

TEST_F(ConversationUnreadCountTest, AGroupMutedAtItsFirstMessageStaysOutOfTheUnmutedTotal) {
    Q::Group* const room = mutedGroup(42);
    count(receivedMessage(contact(12), room, "text/plain", "quiet"));
    EXPECT_EQ(unread(), 1);
    EXPECT_EQ(unmuted(), 0);
    EXPECT_EQ(unmutedCalls_, 0);
    EXPECT_TRUE(counts().GetEntry(room, true, false)->muted);

    // Muting a group without unread messages does nothing; its next entry asks the group.
    Q::Group* const other = group(43);
    counts().SetMuted(other, true);
    EXPECT_EQ(counts().GetEntry(other, true, false), nullptr);
    other->userSettings |= 1;
    count(receivedMessage(contact(12), other, "text/plain", "also quiet"));
    EXPECT_EQ(unread(), 2);
    EXPECT_EQ(unmuted(), 0);
}

TEST_F(ConversationUnreadCountTest, SettingCountsPublishesOnlyChangesAndZeroRemovesTheEntry) {
    Q::Contact* const friendly = contact(7);
    // A baseline, so that only the reference held by the entry is measured.
    const int references = friendly->refCount();

    counts().Clear(friendly, false);
    EXPECT_EQ(counts().GetEntry(friendly, false, false), nullptr);
    EXPECT_EQ(unreadCalls_ + unmutedCalls_, 0);

    counts().SetCount(friendly, false, 4);
    EXPECT_EQ(friendly->refCount(), references + 1);
    EXPECT_EQ(unread(), 4);
    EXPECT_EQ(counts().PrivateTotal(), 4);
    // Both counters are summed because a change to an unmuted conversation can publish either
    // variable.
    const int calls = unreadCalls_ + unmutedCalls_;
    counts().SetCount(friendly, false, 4);
    EXPECT_EQ(unreadCalls_ + unmutedCalls_, calls);

    // The muted group adds 6 to the overall total only: 4 + 6 = 10, while the unmuted and private
    // totals stay at 4.
    counts().SetCount(mutedGroup(42), true, 6);
    EXPECT_EQ(unread(), 10);
    EXPECT_EQ(unmuted(), 4);
    EXPECT_EQ(counts().PrivateTotal(), 4);

    counts().Clear(friendly, false);
    EXPECT_EQ(counts().GetEntry(friendly, false, false), nullptr);
    EXPECT_EQ(friendly->refCount(), references);
    EXPECT_EQ(unread(), 6);
    EXPECT_EQ(unmuted(), 0);
    EXPECT_EQ(counts().PrivateTotal(), 0);
}

TEST_F(ConversationUnreadCountTest, MessagesWithoutPartnerAreNotCounted) {
    count(receivedMessage(nullptr, me(), "text/plain", "nobody"));
    EXPECT_EQ(counts().Total(), 0);
    EXPECT_EQ(unreadCalls_, 0);
}

TEST_F(ConversationUnreadCountTest, TheApiReachesTheCountsOnceBound) {
    // The fixture's store bound the counts when it was made.
    api::BindUnreadCountKeeper(nullptr);
    // Held here instead of going through count(), because the same message is added twice. The
    // first add, with no keeper bound, is dropped and not saved up: the count after binding is 1,
    // not 2.
    Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", "hi");
    api::VX_AddUnreadMessage(message);
    EXPECT_EQ(api::VX_GetUnreadCount(contact(7), false), 0);

    ConversationUnreadCount::BindToApi();
    api::VX_AddUnreadMessage(message);
    message->release();
    EXPECT_EQ(api::VX_GetUnreadCount(contact(7), false), 1);
    EXPECT_EQ(api::VX_GetUnreadCount(contact(8), false), 0);
    // Asking for a count must not create an entry.
    EXPECT_EQ(counts().GetEntry(contact(8), false, false), nullptr);
}

TEST_F(ConversationUnreadCountTest, ASubscriberClearingTheConversationSeesConsistentTotals) {
    // A chat window that clears its conversation when the total changes.
    struct Window {
        Q::Contact* partner;
        // No total is negative, so a value still at -1 would show that the callback never ran.
        std::int64_t seenTotal = -1;
    } window{contact(7)};
    const auto onUnread = [](void* context, void* /*argument*/) {
        auto* self = static_cast<Window*>(context);
        auto& keeper = *ConversationUnreadCount::Instance();
        // Clear changes the total and so can call this callback again from within itself. That
        // inner call finds no entry and only records the total.
        if (keeper.GetEntry(self->partner, false, false) != nullptr) {
            keeper.Clear(self->partner, false);
        }
        self->seenTotal = keeper.Total();
    };
    vexilon::Subscription* const subscription =
        api::VX_SubscribeVariable(onUnread, kUnread, &window);

    count(receivedMessage(contact(7), me(), "text/plain", "hi"));
    // The subscription points at the local window, so it has to end before the test returns.
    api::VX_UnsubscribeVariable(subscription);

    EXPECT_EQ(window.seenTotal, 0);
    EXPECT_EQ(counts().Total(), 0);
    EXPECT_EQ(counts().UnmutedTotal(), 0);
    EXPECT_EQ(counts().PrivateTotal(), 0);
    EXPECT_EQ(unread(), 0);
}

} // namespace
