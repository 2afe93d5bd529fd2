#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/InboundClientFixture.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using inboundtest::MessageRecorder;

// What the acknowledgement covers, and what a message sent again is: the client against the
// conversation store, packets numbered as the connection numbers them.
class InboundAcknowledgementTest : public inboundtest::InboundClientFixture {
protected:
    InboundAcknowledgementTest() {
        SetState(VexilonClient::kConnected);
        SetOwnId(kMyId);
    }

    // The next packet of the session, as the connection counts it before the handler runs.
    bool Receive(fwk::VexilonPacket packet) {
        client().packetsReceived += 1;
        return Feed(std::move(packet));
    }

    static fwk::VexilonPacket
    Block(const std::string& id, const std::string& body,
          std::initializer_list<std::pair<std::string, std::string>> more = {}) {
        fwk::VexilonPacket packet = Packet("MESG",
                                           {{"Mesg-Id", id},
                                            {"Source-Id", "5"},
                                            {"Content-Type", "text/plain"},
                                            {"Timestamp", "1700000000.250000"}},
                                           body);
        for (const auto& [name, value] : more) {
            packet.SetHeader(name, value);
        }
        return packet;
    }

    // Until no packet carrying "PS" waits for the history's sync, which ends on its worker.
    void Sent() {
        ASSERT_TRUE(main_.pumpUntil([] { return !client().Acknowledgements().Waiting(); }));
    }

    // The "PS" of the ping that the client sends now.
    std::string Acknowledge() {
        client().SendPacket_Ping(0, 0);
        Sent();
        const std::vector<fwk::VexilonPacket> written = Written();
        return written.empty() ? std::string("none") : written.back().GetHeader("PS");
    }

    static std::int32_t Unread() {
        return api::VX_GetUnreadCount(client().GetContact(5, false), false);
    }

    MessageRecorder created_{"messages.new"};
    MessageRecorder completed_{"messages.new.complete"};
};

// A message in parts lives in memory only until its last part: the acknowledgement stays
// below its first part, then covers it all once it is stored.
TEST_F(InboundAcknowledgementTest, AMessageInPartsIsAcknowledgedOnlyOnceComplete) {
    client().packetsReceived = 10;
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(Packet("TILE")));
    EXPECT_EQ(Acknowledge(), "10");
    EXPECT_TRUE(Receive(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    EXPECT_EQ(Acknowledge(), "10");
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "42"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "ghi")));
    EXPECT_EQ(Acknowledge(), "14");
}

// The sync before an acknowledgement runs off the main thread: the ping leaves when it
// completes, and a packet written meanwhile leaves after the ping, never before it.
TEST_F(InboundAcknowledgementTest, APacketWrittenWhileThePingWaitsForTheSyncLeavesAfterIt) {
    EXPECT_TRUE(Receive(Block("30", "stored", {{"Last", "1"}})));
    const std::size_t before = Written().size();
    client().SendPacket_Ping(0, 0);
    client().SendPacket_Debug("later");
    // Nothing leaves the main thread's hands before the sync's answer is pumped in.
    EXPECT_TRUE(client().Acknowledgements().Waiting());
    EXPECT_EQ(Written().size(), before);
    Sent();
    const std::vector<fwk::VexilonPacket> written = Written();
    ASSERT_EQ(written.size(), before + 2);
    EXPECT_EQ(written[before].command, "P");
    EXPECT_EQ(written[before].GetHeader("PS"), "1");
    EXPECT_EQ(written[before + 1].command, "DBG");
}

// After a resume that left its first part unacknowledged, the server sends the message again
// from its first part, numbered as it numbered it before: the count goes on from the "PS" of
// the resuming AUTH, and the message goes on in the one shown already, not in a second one.
TEST_F(InboundAcknowledgementTest, AMessageSentAgainFromItsFirstPartContinuesTheHeldOne) {
    EXPECT_TRUE(Receive(Packet("TILE")));
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    EXPECT_TRUE(Receive(Packet("TILE")));

    // The link dropped; the server takes the resume.
    client().SetReconnectKey("0123456789abcdef0123456789abcdef");
    client().SendPacket_Logon("alice");
    EXPECT_TRUE(Receive(Packet("AUTH", {}, "salt")));
    Sent();
    const std::vector<fwk::VexilonPacket> written = Written();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().command, "AUTH");
    EXPECT_EQ(written.back().GetHeader("PS"), "1");

    // Packets 2 to 4 sent again, byte for byte, then the rest of the message and the end of
    // the resume: the server's numbers 2 to 6.
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    EXPECT_TRUE(Receive(Packet("TILE")));
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "42"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "ghi")));
    EXPECT_TRUE(Receive(Packet("SUB PROFILE")));
    EXPECT_EQ(State(), VexilonClient::kConnected);
    ASSERT_EQ(created_.messages().size(), 1U);
    ASSERT_EQ(completed_.messages().size(), 1U);
    EXPECT_EQ(completed_.messages()[0]->payload, "abcdefghi");
    EXPECT_EQ(Unread(), 1);
    EXPECT_EQ(Acknowledge(), "6");
}

// A first part whose last part never comes holds the acknowledgement for one ping interval at
// most: then the message is failed, as when its sender goes offline, and "PS" moves past it
// without waiting for the next ping.
TEST_F(InboundAcknowledgementTest, AFirstPartThatNeverCompletesHoldsTheAcknowledgementForABound) {
    EXPECT_TRUE(Receive(Block("30", "whole", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(Packet("TILE")));
    ASSERT_EQ(created_.messages().size(), 2U);
    Q::Message* const partial = created_.messages()[1];

    const auto lastPs = [this] {
        Sent();
        std::string ps = "none";
        for (const fwk::VexilonPacket& packet : Written()) {
            if (packet.command == "P") {
                ps = packet.GetHeader("PS");
            }
        }
        return ps;
    };
    // The acknowledgement after the message is held below the first part.
    timers_.advance(VexilonClient::kAckDelayMs);
    EXPECT_EQ(lastPs(), "1");
    timers_.advance(1000 * VexilonClient::kDefaultPingInterval - VexilonClient::kAckDelayMs - 1);
    EXPECT_FALSE(partial->isFailed);
    EXPECT_EQ(client().PartialMessages().size(), 1U);

    // The bound passes: failed, and acknowledged at once.
    timers_.advance(1);
    EXPECT_TRUE(partial->isFailed);
    EXPECT_EQ(client().PartialMessages().size(), 0U);
    EXPECT_EQ(lastPs(), "3");
    // A late part finds no message to join.
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "def")));
    EXPECT_EQ(completed_.messages().size(), 1U);
    EXPECT_EQ(Acknowledge(), "4");
}

// A message that neither the history nor a spill file took is not acknowledged until one of
// them holds it; the count stays where it was.
TEST_F(InboundAcknowledgementTest, AMessageKeptOnlyInMemoryIsNotAcknowledged) {
    EXPECT_TRUE(Receive(Block("30", "first", {{"Last", "1"}})));
    EXPECT_EQ(Acknowledge(), "1");
    {
        // Neither the history's log nor the spill file can take a byte more.
        qvtest::FileSizeLimit full(16);
        ASSERT_TRUE(full.applied());
        EXPECT_TRUE(Receive(Block("31", "second", {{"Last", "1"}})));
        EXPECT_TRUE(Receive(Packet("TILE")));
        EXPECT_EQ(ConversationStore::Instance()->Unwritten().Count(), 1U);
        EXPECT_EQ(Acknowledge(), "1");
    }
    // Room again: the waiting message is written, and then acknowledged.
    timers_.advance(UnwrittenMessages::kRetryMs);
    EXPECT_EQ(ConversationStore::Instance()->Unwritten().Count(), 0U);
    EXPECT_EQ(Acknowledge(), "3");
}

// What the server sent after the last acknowledgement comes again at the next login: the
// history has it, so it is neither shown, counted nor written again. The same text at another
// server time is a new message.
TEST_F(InboundAcknowledgementTest, AMessageDeliveredAgainAtALoginIsDroppedOnce) {
    EXPECT_TRUE(Receive(Block("30", "hello", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Block("31", "part", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "32"}, {"Correlation-Id", "31"}, {"Source-Id", "5"}, {"Last", "1"}},
        " more")));
    ASSERT_EQ(created_.messages().size(), 2U);
    EXPECT_EQ(Unread(), 2);

    // A new login: the session began anew, and the server sends both again as stored.
    client().OnSessionEnded();
    SetState(VexilonClient::kLoggingIn);
    SetState(VexilonClient::kSyncMessages);
    EXPECT_TRUE(Receive(Block("30", "hello", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Block("31", "part", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "32"}, {"Correlation-Id", "31"}, {"Source-Id", "5"}, {"Last", "1"}},
        " more")));
    EXPECT_TRUE(Receive(Block("33", "hello", {{"Last", "1"}, {"Timestamp", "1700000001.0"}})));
    SetState(VexilonClient::kConnected);
    ASSERT_EQ(created_.messages().size(), 3U);
    EXPECT_EQ(created_.messages()[2]->serverTime.Seconds(), 1700000001);
    EXPECT_EQ(completed_.messages().size(), 3U);
    EXPECT_EQ(Unread(), 3);
}

} // namespace
