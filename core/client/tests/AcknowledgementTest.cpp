#include "core/client/Acknowledgement.h"

#include "core/api/ApiVariables.h"
#include "core/api/HistoryPort.h"
#include "core/client/IncomingMessageSet.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A history whose syncs answer only when the test says, oldest first.
class HeldHistory final : public HistoryPort {
public:
    void BeginReceive() override {}
    void EndReceive() override {}
    void BeforeSend() override {}
    void MakeLasting(std::function<void(bool lasting)> done) override {
        pending.push_back(std::move(done));
    }
    [[nodiscard]] bool MakeLastingNow() override {
        ++waitedFor;
        return true;
    }
    void SetLastingListener(std::function<void()> /*listener*/) override {}
    [[nodiscard]] bool DeliveredBefore(const VX_MESSAGEDATA& /*data*/) override { return false; }

    void Answer(bool lasting) {
        ASSERT_FALSE(pending.empty());
        std::function<void(bool)> done = std::move(pending.front());
        pending.pop_front();
        done(lasting);
    }

    std::deque<std::function<void(bool)>> pending;
    int waitedFor = 0;
};

// The acknowledgement alone, on a history that syncs when told and a link that records what
// leaves it as "COMMAND PS" ("COMMAND" for a packet without "PS").
class AcknowledgementTest : public qvtest::SessionTest {
protected:
    static fwk::VexilonPacket Packet(const char* command) { return fwk::VexilonPacket(command); }

    void Ping() { ack.SendPing(Packet("P")); }
    void Other(const char* command) {
        fwk::VexilonPacket packet = Packet(command);
        ack.Send(packet);
    }
    static int SyncState() { return api::VX_GetVariableInt("messages.sync.state"); }

    HeldHistory history;
    IncomingMessageSet parts;
    std::uint32_t received = 0;
    std::vector<std::string> wire;
    // Runs before each write; may throw.
    std::function<void(const fwk::VexilonPacket&)> beforeWrite;
    Acknowledgement ack{history, parts, received, [this](fwk::VexilonPacket& packet) {
                            if (beforeWrite) {
                                beforeWrite(packet);
                            }
                            wire.push_back(packet.command + (packet.HasHeader("PS")
                                                                 ? " " + packet.GetHeader("PS")
                                                                 : std::string()));
                            return true;
                        }};
};

using Wire = std::vector<std::string>;

// While a sync is under way only a later "PS" waits for it: other packets leave at once, a
// ping leaves at once with the count sent already, and the held count covers the packets
// received when it was asked for, not those that came during the sync.
TEST_F(AcknowledgementTest, OnlyALaterCountWaitsBehindAHeldOne) {
    received = 5;
    Ping();
    EXPECT_TRUE(wire.empty());
    Other("MESG");
    received = 8;
    Ping();
    ack.SendStamped(Packet("BYE"));
    EXPECT_EQ(wire, (Wire{"MESG", "P 0"}));

    history.Answer(true);
    EXPECT_EQ(wire, (Wire{"MESG", "P 0", "P 5"}));
    EXPECT_EQ(ack.Sent(), 5U);
    // What came during the sync is asked for again behind it, once; the "BYE" was asked for
    // later still: each waits for its own answer.
    history.Answer(true);
    EXPECT_EQ(wire, (Wire{"MESG", "P 0", "P 5", "P 8"}));
    received = 9;
    Ping();
    EXPECT_EQ(wire.back(), "P 8");
    history.Answer(true);
    history.Answer(true);
    EXPECT_EQ(wire, (Wire{"MESG", "P 0", "P 5", "P 8", "P 8", "BYE 8", "P 9"}));
    EXPECT_FALSE(ack.Waiting());
}

// What waited for a link that closed goes with it: the next link begins with its own login,
// and the resuming AUTH goes before anything else on it.
TEST_F(AcknowledgementTest, PacketsOfAClosedLinkGoAndTheResumingAuthComesFirst) {
    received = 3;
    Ping();
    bool left = true;
    ack.SendStamped(Packet("BYE"), false, [&left](bool written) { left = written; });
    ack.DropWaiting();
    EXPECT_FALSE(left);

    Other("LOGON");
    history.Answer(true);
    history.Answer(true);
    EXPECT_EQ(wire, (Wire{"LOGON"}));

    ack.SendStamped(Packet("AUTH"), true);
    Other("MESG");
    Ping();
    EXPECT_EQ(wire, (Wire{"LOGON"}));
    history.Answer(true);
    EXPECT_EQ(wire, (Wire{"LOGON", "AUTH 3", "MESG"}));
    history.Answer(true);
    EXPECT_EQ(wire, (Wire{"LOGON", "AUTH 3", "MESG", "P 3"}));
}

// A write that throws while the held packets leave does not stop every later acknowledgement.
TEST_F(AcknowledgementTest, AWriteThatThrowsDoesNotStopLaterAcknowledgements) {
    received = 2;
    beforeWrite = [this](const fwk::VexilonPacket& packet) {
        if (packet.command == "P") {
            beforeWrite = nullptr;
            throw std::runtime_error("no room");
        }
    };
    Ping();
    EXPECT_THROW(history.Answer(true), std::runtime_error);
    received = 4;
    Ping();
    history.Answer(true);
    EXPECT_EQ(wire, (Wire{"P 4"}));
}

// A sync that does not answer within the bound lets its packet go with the count that is known
// to last, and the status line says so until the history answers; nothing it did not sync is
// acknowledged meanwhile, however long the disk stalls, and the link hears a ping all along.
TEST_F(AcknowledgementTest, ASyncThatDoesNotAnswerIsBoundedAndShown) {
    int askedAgain = 0;
    ack.SetLateLastingListener([&askedAgain] { ++askedAgain; });
    received = 2;
    Ping();
    history.Answer(true);
    ASSERT_EQ(wire, (Wire{"P 2"}));

    received = 6;
    Ping();
    timers_.advance(Acknowledgement::kSyncWaitMs - 1);
    EXPECT_EQ(wire.size(), 1U);
    EXPECT_EQ(SyncState(), Acknowledgement::kSyncFine);
    timers_.advance(1);
    EXPECT_EQ(wire, (Wire{"P 2", "P 2"}));
    EXPECT_EQ(SyncState(), Acknowledgement::kSyncSlow);

    // 150 s of a stalled disk with a ping every 30 s: each leaves, none past what lasted.
    for (int second = 0; second < 150; second += 30) {
        timers_.advance(30000);
        received += 1;
        Ping();
    }
    timers_.advance(Acknowledgement::kSyncWaitMs);
    ASSERT_EQ(wire.size(), 7U);
    for (const std::string& sent : wire) {
        EXPECT_EQ(sent, "P 2");
    }
    // The disk answers, every sync at last: fine again, and the next ping covers it all.
    while (!history.pending.empty()) {
        history.Answer(true);
    }
    EXPECT_EQ(SyncState(), Acknowledgement::kSyncFine);
    // What the packets let go could not cover is asked for again, once, not left for a ping
    // that may not come.
    EXPECT_EQ(askedAgain, 1);
    Ping();
    history.Answer(true);
    EXPECT_EQ(wire.back(), "P 11");
}

// A failed sync holds the count and the next ping tries again; syncs that keep failing are
// said in the status line, and one that succeeds clears it.
TEST_F(AcknowledgementTest, SyncsThatKeepFailingAreShownAndTheNextPingTriesAgain) {
    received = 4;
    for (int attempt = 1; attempt <= Acknowledgement::kFailuresShown; ++attempt) {
        EXPECT_EQ(SyncState(), Acknowledgement::kSyncFine) << attempt;
        Ping();
        ASSERT_EQ(history.pending.size(), 1U) << "a new sync for every ping";
        history.Answer(false);
        EXPECT_EQ(wire.back(), "P 0");
    }
    EXPECT_EQ(SyncState(), Acknowledgement::kSyncFailing);
    Ping();
    history.Answer(true);
    EXPECT_EQ(wire.back(), "P 4");
    EXPECT_EQ(SyncState(), Acknowledgement::kSyncFine);
}

// The quit waits for the history: what waits leaves first, then its own packet, each with the
// count that lasts.
TEST_F(AcknowledgementTest, TheQuitWaitsForTheHistoryAndSendsWhatWaitsFirst) {
    received = 3;
    Ping();
    received = 5;
    fwk::VexilonPacket bye = Packet("BYE");
    EXPECT_TRUE(ack.SendStampedNow(bye));
    EXPECT_EQ(history.waitedFor, 1);
    EXPECT_EQ(wire, (Wire{"P 3", "BYE 5"}));
    // The worker's late answer finds nothing to send.
    history.Answer(true);
    EXPECT_EQ(wire.size(), 2U);
}

} // namespace
