#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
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
// completes, and a packet without "PS" written meanwhile does not wait for the disk.
TEST_F(InboundAcknowledgementTest, APacketWrittenWhileThePingWaitsForTheSyncLeavesAtOnce) {
    EXPECT_TRUE(Receive(Block("30", "stored", {{"Last", "1"}})));
    const std::size_t before = Written().size();
    client().SendPacket_Ping(0, 0);
    client().SendPacket_Debug("now");
    EXPECT_TRUE(client().Acknowledgements().Waiting());
    ASSERT_EQ(Written().size(), before + 1);
    EXPECT_EQ(Written()[before].command, "DBG");
    Sent();
    const std::vector<fwk::VexilonPacket> written = Written();
    ASSERT_EQ(written.size(), before + 2);
    EXPECT_EQ(written[before + 1].command, "P");
    EXPECT_EQ(written[before + 1].GetHeader("PS"), "1");
}

// A voice message streamed while it is recorded: a part every 4 s for a minute. The bound
// counts from its last part, so it is never failed; the acknowledgement stays below its first
// part until it is stored whole, then covers it.
TEST_F(InboundAcknowledgementTest, AMessageInPartsOverAMinuteIsStoredWholeAndThenAcknowledged) {
    EXPECT_TRUE(Receive(Block("40", "0", {{"Total-Length", "16"}})));
    std::string whole = "0";
    for (int part = 1; part < 15; ++part) {
        timers_.advance(4000);
        const std::string body(1, static_cast<char>('a' + part));
        whole += body;
        EXPECT_TRUE(Receive(Packet(
            "MESG",
            {{"Mesg-Id", std::to_string(40 + part)}, {"Correlation-Id", "40"}, {"Source-Id", "5"}},
            body)));
        ASSERT_EQ(client().PartialMessages().size(), 1U) << "failed after part " << part;
    }
    EXPECT_EQ(Acknowledge(), "0");
    timers_.advance(4000);
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "55"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "!")));
    ASSERT_EQ(completed_.messages().size(), 1U);
    EXPECT_FALSE(completed_.messages()[0]->isFailed);
    EXPECT_EQ(completed_.messages()[0]->payload, whole + "!");
    EXPECT_EQ(Acknowledge(), "16");
}

// The server stops inside a message's block for 90 s: nothing whole comes, so the link is
// what stopped, not the sender. The message is not failed nor acknowledged away; once the
// keep-alive rule gave the link up, the resume brings it again from its first part and it is
// stored once.
TEST_F(InboundAcknowledgementTest, AMessageStalledWithItsLinkIsBroughtAgainByTheResume) {
    EXPECT_TRUE(Receive(Block("30", "before", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    timers_.advance(90000);
    EXPECT_EQ(client().PartialMessages().size(), 1U);
    EXPECT_FALSE(created_.messages()[1]->isFailed);
    EXPECT_EQ(Acknowledge(), "1");

    // A new link resumes the session: the server sends packets 2 and 3 again, then the rest.
    client().SetReconnectKey("0123456789abcdef0123456789abcdef");
    client().SendPacket_Logon("alice");
    EXPECT_TRUE(Receive(Packet("AUTH", {}, "salt")));
    Sent();
    EXPECT_EQ(Written().back().GetHeader("PS"), "1");
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "9"}})));
    EXPECT_TRUE(Receive(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "42"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "ghi")));
    EXPECT_TRUE(Receive(Packet("SUB PROFILE")));
    ASSERT_EQ(created_.messages().size(), 2U);
    ASSERT_EQ(completed_.messages().size(), 2U);
    EXPECT_EQ(completed_.messages()[1]->payload, "abcdefghi");
    EXPECT_EQ(Acknowledge(), "5");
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
    // The link goes on carrying packets (the server's ping): the sender is what stopped.
    timers_.advance(10000);
    EXPECT_TRUE(Receive(Packet("P")));
    timers_.advance(1000 * VexilonClient::kDefaultPingInterval - VexilonClient::kAckDelayMs -
                    10000 - 1);
    EXPECT_FALSE(partial->isFailed);
    EXPECT_EQ(client().PartialMessages().size(), 1U);

    // The bound passes: failed, and acknowledged at once.
    timers_.advance(1);
    EXPECT_TRUE(partial->isFailed);
    EXPECT_EQ(client().PartialMessages().size(), 0U);
    EXPECT_EQ(lastPs(), "4");
    // A late part finds no message to join.
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "def")));
    EXPECT_EQ(completed_.messages().size(), 1U);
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

// Only what the server may send again is compared as a redelivery: after a resume, the
// packets the last acknowledgement did not cover. Two equal live messages at one server time,
// private or to a group, are two messages: both shown, counted and stored.
TEST_F(InboundAcknowledgementTest, OnlyWhatTheServerMaySendAgainIsComparedAsARedelivery) {
    Q::Group* const group = StoreGroup(9);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(Receive(Block("30", "hi", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Block("31", "hi", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Block("32", "all", {{"Last", "1"}, {"Target-Id", "9"}})));
    EXPECT_TRUE(Receive(Block("33", "all", {{"Last", "1"}, {"Target-Id", "9"}})));
    // A message in parts holds the acknowledgement below packet 5.
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "6"}})));
    EXPECT_TRUE(Receive(Block("34", "late", {{"Last", "1"}})));
    ASSERT_EQ(created_.messages().size(), 6U);
    EXPECT_EQ(Unread(), 4);

    // The link dropped; the resume carries "PS" 4: the server sends packets 5 and 6 again.
    client().SetReconnectKey("0123456789abcdef0123456789abcdef");
    client().SendPacket_Logon("alice");
    EXPECT_TRUE(Receive(Packet("AUTH", {}, "salt")));
    Sent();
    EXPECT_EQ(Written().back().GetHeader("PS"), "4");
    EXPECT_TRUE(Receive(Block("40", "abc", {{"Total-Length", "6"}})));
    EXPECT_TRUE(Receive(Block("34", "late", {{"Last", "1"}})));
    EXPECT_EQ(created_.messages().size(), 6U);
    // Past what it sends again, an equal message is a new one.
    EXPECT_TRUE(Receive(Block("35", "late", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Packet(
        "MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "def")));
    EXPECT_TRUE(Receive(Packet("SUB PROFILE")));
    EXPECT_EQ(created_.messages().size(), 7U);
    EXPECT_EQ(Unread(), 5);
    EXPECT_EQ(Acknowledge(), "9");
}

// A link that drops before the first acknowledgement (the disk full, every message held in
// memory): the resume carries "PS" 0, so the server sends again everything from the login on,
// its challenge and first profile included. The challenge sent again is no refusal of the
// resume: the session goes on, its key and clock kept, nothing more is written for it, and
// each message the client holds is stored once, while an equal message past what is sent
// again is a new one.
TEST_F(InboundAcknowledgementTest, AResumeThatAcknowledgedNothingStoresEachMessageOnce) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    client().SetServerTimeDelta(fwk::Time(0));
    client().packetsReceived = 2; // the login's challenge and first profile
    client().SetReconnectKey(key);
    int ended = 0;
    auto* const subscription =
        api::VX_SubscribeEvent([](void* context, void*) { ++*static_cast<int*>(context); },
                               "Connection/SessionEnded", &ended, false);
    {
        qvtest::FileSizeLimit full(16);
        ASSERT_TRUE(full.applied());
        EXPECT_TRUE(Receive(Block("30", "hi", {{"Last", "1"}})));
        EXPECT_TRUE(Receive(Block("31", "hi", {{"Last", "1"}})));
        ASSERT_EQ(created_.messages().size(), 2U);

        client().SendPacket_Logon("alice");
        EXPECT_TRUE(Receive(Packet("AUTH", {}, "salt")));
        Sent();
        EXPECT_EQ(Written().back().GetHeader("PS"), "0");
        const std::size_t before = Written().size();
        EXPECT_TRUE(
            Receive(Packet("AUTH", {{"Encryption-Type", "0"}, {"Timestamp", "1600000000.0"}})));
        DataMap profile;
        profile.Set("Sub-Id", std::to_string(kMyId));
        EXPECT_TRUE(Receive(Packet("SUB PROFILE", {{"RK", key}}, profile.Serialise())));
        EXPECT_TRUE(Receive(Block("30", "hi", {{"Last", "1"}})));
        EXPECT_TRUE(Receive(Block("31", "hi", {{"Last", "1"}})));
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(Written().size(), before);
        EXPECT_EQ(client().ReconnectKey(), key);
        EXPECT_EQ(client().ServerTimeDelta().Seconds(), 0);
        EXPECT_EQ(created_.messages().size(), 2U);
        EXPECT_EQ(ConversationStore::Instance()->Unwritten().Count(), 2U);
    }
    api::VX_UnsubscribeEvent(subscription);
    timers_.advance(UnwrittenMessages::kRetryMs);
    EXPECT_EQ(ConversationStore::Instance()->Unwritten().Count(), 0U);

    EXPECT_TRUE(Receive(Block("32", "hi", {{"Last", "1"}})));
    EXPECT_TRUE(Receive(Packet("SUB PROFILE")));
    EXPECT_EQ(State(), VexilonClient::kConnected);
    EXPECT_EQ(created_.messages().size(), 3U);
    EXPECT_EQ(Unread(), 3);
    EXPECT_EQ(Acknowledge(), "6");
}

// "PS" counts the chat session's packets only: neither an HTTP proxy's status line nor the
// answers of an account registration on the same link before a fresh login.
TEST_F(InboundAcknowledgementTest, PacketsOutsideTheChatSessionAreNotCounted) {
    // A resume through the proxy: the session's count goes on from its 7 packets.
    client().SetReconnectKey("0123456789abcdef0123456789abcdef");
    client().packetsReceived = 7;
    SetState(VexilonClient::kRequestingProxy);
    EXPECT_TRUE(Receive(Packet("HTTP/1.1 200 Connection established")));
    EXPECT_EQ(client().packetsReceived, 7U);

    client().packetsReceived = 3; // a registration's answers on this link
    client().SetReconnectKey("");
    client().SendPacket_Logon("alice");
    EXPECT_EQ(client().packetsReceived, 0U);
    SetState(VexilonClient::kConnected);
    EXPECT_TRUE(Receive(Packet("TILE")));
    EXPECT_EQ(Acknowledge(), "1");
}

} // namespace
