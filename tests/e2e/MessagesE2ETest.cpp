/*
 * Sends chat messages both ways between a signed-in client and the test chat server, and checks
 * the outgoing queue, the announcements and the server's own record against each other. SetUp
 * creates both accounts and subscribes to two message events; each callback copies what the
 * message holds at that moment into a shared list. Messages sent through the fixture stay
 * referenced until TearDown, so a test can read them after the queue has let go. Each test signs
 * in, sends or provokes a message, then pumps until the awaited state is reached before it checks
 * results.
 */
#include "core/api/ApiContacts.h"
#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

// The letters run a to z and start again, and 26 does not divide 512, so each 512-byte block
// starts on a different letter: offset 0 is 'a', 512 is 's' (512 % 26 = 18) and 1024 is 'k'. A
// lost or swapped block therefore changes the text. There are no spaces, so the payload stays one
// word in a server command.
std::string Payload(std::size_t length) {
    std::string payload(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        payload[i] = static_cast<char>('a' + i % 26);
    }
    return payload;
}

// Every announcement of a message, in order, with what the message held at that moment.
struct Announcement {
    std::string event;
    // Kept without a reference of its own. Tests use it only to tell whether two announcements
    // concern the same message; the contents are in the copied fields.
    Q::Message* message = nullptr;
    std::string type;
    std::size_t length = 0;
    bool complete = false;
};

// Chat messages both ways between the client and the test chat server, over a real socket.
class MessagesE2E : public connectiontest::SignedInClient {
protected:
    MessagesE2E()
        : SignedInClient(
              {session::CorePart::ProtocolClient, session::CorePart::OutgoingMessageQueue}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before the server is given commands.
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("CONTACT bob alice"));
        // The fixture itself is the callback context, so both subscriptions must end before it is
        // destroyed.
        subscriptions_.push_back(api::VX_SubscribeEvent(&Announce, "messages.new", this, false));
        subscriptions_.push_back(
            api::VX_SubscribeEvent(&AnnounceComplete, "messages.new.complete", this, false));
    }
    void TearDown() override {
        // Unsubscribing comes first, so nothing that happens during the rest of the teardown is
        // recorded.
        for (vexilon::Subscription* subscription : subscriptions_) {
            api::VX_UnsubscribeEvent(subscription);
        }
        // The queue keeps its own references until the session takes it down.
        for (Q::Message* message : sent_) {
            api::VX_ReleaseMessage(message);
        }
        SignedInClient::TearDown();
    }

    Q::Message* sayToBob(const std::string& payload) {
        Q::Contact* const bob = VexilonClient::Instance()->GetContact(2002, true);
        Q::Message* message = nullptr;
        api::VX_SendMessage(bob, false, "text/plain", payload.data(), payload.size(), true,
                            &message);
        // The reference handed back by the send belongs to the fixture and is released in
        // TearDown.
        sent_.push_back(message);
        return message;
    }

    static void Record(void* context, void* argument, const char* event) {
        auto* const message = static_cast<Q::Message*>(argument);
        // Type, size and completeness are copied now because the same message object grows as
        // later blocks arrive. Reading them through the pointer afterwards would show the final
        // state for both announcements.
        static_cast<MessagesE2E*>(context)->announced.push_back(
            {event, message, message->type, message->payload.size(), message->isComplete});
    }
    // The callback is not told which event fired, so each event has its own function to supply the
    // name.
    static void Announce(void* context, void* argument) {
        Record(context, argument, "messages.new");
    }
    static void AnnounceComplete(void* context, void* argument) {
        Record(context, argument, "messages.new.complete");
    }

    std::vector<Announcement> announced;

private:
    std::vector<vexilon::Subscription*> subscriptions_;
    std::vector<Q::Message*> sent_;
};

TEST_F(MessagesE2E, AMessageGoesOutInBlocksAndLeavesTheQueueWhenAllAreAcknowledged) {
    ASSERT_TRUE(signIn());
    const std::string payload = Payload(1300);
    Q::Message* const message = sayToBob(payload);
    OutgoingMessageQueue* const queue = OutgoingMessageQueue::Instance();
    ASSERT_TRUE(pumpUntil([&] { return !queue->Contains(message); }))
        << "acknowledged " << message->size;
    // The size of an outgoing message counts what has been acknowledged, so it reaches 1300 only
    // when the last block is confirmed.
    EXPECT_EQ(message->size, 1300U);
    EXPECT_FALSE(message->isFailed);
    EXPECT_GT(message->serverTime.Seconds(), 0);
    // Each acknowledgement must also have cleared its tracked request, not just moved the message
    // on.
    EXPECT_TRUE(VexilonClient::Instance()->Pending().Requests().empty());
    EXPECT_EQ(ok(server.command("HEAR 5000 bob")), "alice bob text/plain " + payload);
}

TEST_F(MessagesE2E, BlocksWrittenWhileTheLinkIsDownGoOutWholeAfterTheResume) {
    ASSERT_TRUE(signIn());
    ok(server.command("CUT alice"));
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 130; }));

    // The account still reads online while a reconnect is pending: the blocks are tracked and
    // written to a link that is not there.
    const std::string payload = Payload(1300);
    Q::Message* const message = sayToBob(payload);
    // 1300 bytes make blocks of 512, 512 and 276, hence three tracked requests.
    EXPECT_EQ(VexilonClient::Instance()->Pending().Requests().size(), 3U);

    // The clock moves in five steps with a pump after each, so work that one step sets off can run
    // before the next.
    for (int i = 0; i < 5; ++i) {
        timers_.advance(1000);
        main_.pump();
    }
    ASSERT_TRUE(pumpUntil([] { return VexilonClient::GetConnectionState() == 100; }));
    // The earlier session was resumed rather than replaced by a new one.
    EXPECT_FALSE(VexilonClient::Instance()->IsNewSession());
    ASSERT_TRUE(pumpUntil([&] { return !OutgoingMessageQueue::Instance()->Contains(message); }))
        << "acknowledged " << message->size;
    EXPECT_EQ(message->size, 1300U);
    EXPECT_EQ(ok(server.command("HEAR 5000 bob")), "alice bob text/plain " + payload);
}

TEST_F(MessagesE2E, ARefusedPrivateMessageFailsWithALocalNotice) {
    // The refusal is set up before the message is sent, so it is already in force when the message
    // reaches the server.
    ok(server.command("REFUSE bob 1"));
    ASSERT_TRUE(signIn());
    Q::Message* const message = sayToBob("hello");
    ASSERT_TRUE(pumpUntil([&] { return message->isFailed; }));
    // Both announcements concern the local notice, not "hello", which was sent as text/plain.
    ASSERT_EQ(announced.size(), 2U);
    EXPECT_EQ(announced[0].event, "messages.new");
    EXPECT_EQ(announced[0].type, "quorvane/x-event");
    EXPECT_EQ(announced[1].event, "messages.new.complete");
    EXPECT_EQ(announced[1].message, announced[0].message);
    // A failed message stays queued.
    EXPECT_TRUE(OutgoingMessageQueue::Instance()->Contains(message));
}

TEST_F(MessagesE2E, AnIncomingMessageInThreeBlocksCompletesOnce) {
    ASSERT_TRUE(signIn());
    const std::string payload = Payload(1300);
    ok(server.command("SAY bob alice text/plain " + payload));
    // Waiting for at least two lets a surplus announcement through to the exact count below, where
    // it fails the test.
    ASSERT_TRUE(pumpUntil([&] { return announced.size() >= 2; }));
    // Whatever else comes in the meantime, nothing more about this message.
    main_.pump();
    ASSERT_EQ(announced.size(), 2U);
    EXPECT_EQ(announced[0].event, "messages.new");
    // The first block alone triggers the first announcement, at 512 bytes. The second block brings
    // the message to 1024 without an announcement, and the last 276 bytes complete it at 1300.
    EXPECT_EQ(announced[0].length, 512U);
    EXPECT_FALSE(announced[0].complete);
    EXPECT_EQ(announced[1].event, "messages.new.complete");
    EXPECT_EQ(announced[1].message, announced[0].message);
    EXPECT_EQ(announced[1].length, 1300U);
    EXPECT_TRUE(announced[1].complete);
    EXPECT_EQ(VexilonClient::Instance()->PartialMessages().size(), 0U);
}

} // namespace
