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

    // The "PS" of the ping that the client sends now.
    std::string Acknowledge() {
        client().SendPacket_Ping(0, 0);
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

// After a resume that left its first part unacknowledged, the server sends the message again
// from its first part: it goes on in the message shown already, not in a second one.
TEST_F(InboundAcknowledgementTest, AMessageSentAgainFromItsFirstPartContinuesTheHeldOne) {
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    // Sent again, byte for byte.
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "42"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "ghi")));
    ASSERT_EQ(created_.messages().size(), 1U);
    ASSERT_EQ(completed_.messages().size(), 1U);
    EXPECT_EQ(completed_.messages()[0]->payload, "abcdefghi");
    EXPECT_EQ(Unread(), 1);
    EXPECT_EQ(Acknowledge(), "5");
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
