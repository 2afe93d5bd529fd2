#include "core/api/ApiMessages.h"
#include "core/api/Message.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/Acknowledgement.h"
#include "core/client/VexilonClient.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/HistoryRow.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/PowerCutVfs.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The client against the test chat server, its history written through a VFS that keeps what
// was synced and any part of what was not, its log copied and restarted every few frames. At
// every acknowledgement that leaves the client, the folder is rebuilt as power cuts at that
// moment could leave it (the synced images alone; with every later write but those at a file's
// first pages; with random parts of them), and a new connection reads it: every message that
// the acknowledgement covers (its first packet counted in "PS") must be there, in an intact
// file, or in the spill file that the next start writes into it (a message whose write found
// the log busy waits there, synced, before "PS" may cover it), since the server forgets what
// it has heard acknowledged.
class HistoryPowerCutE2E : public connectiontest::SignedInClient {
protected:
    HistoryPowerCutE2E()
        : SignedInClient(
              {::session::CorePart::ConversationStore, ::session::CorePart::ProtocolClient}) {
        waitLimit = std::chrono::seconds(60);
    }

    static constexpr int kCheckpointFrames = 4;

    void SetUp() override {
        ASSERT_TRUE(vfs_.installed());
        ConversationDatabase::SetCheckpointFrames(kCheckpointFrames);
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("CONTACT bob alice"));
        // No "P" of the server's own numbers a packet between the messages.
        ok(server.command("PINGS off"));
        arrived_ = api::ScopedSubscription::Event("messages.new", [this](void* message) {
            const auto* const m = static_cast<Q::Message*>(message);
            firstPacket_[std::strtol(m->payload.c_str(), nullptr, 10)] =
                VexilonClient::Instance()->packetsReceived;
        });
        complete_ =
            api::ScopedSubscription::Event("messages.new.complete", [this] { ++complete_count_; });
        Acknowledgement::SetObserver([this](std::uint32_t sequence) { CutPowerAt(sequence); });
    }

    void TearDown() override {
        // The "BYE" of the stop is an acknowledgement too, checked as the others.
        SignedInClient::TearDown();
        ConversationDatabase::SetCheckpointFrames(0);
        Acknowledgement::SetObserver({});
        arrived_.reset();
        complete_.reset();
    }

    void CutPowerAt(std::uint32_t sequence) {
        std::vector<long> covered;
        for (const auto& [index, packet] : firstPacket_) {
            if (packet <= sequence) {
                covered.push_back(index);
            }
        }
        ++acknowledgements_;
        if (covered.empty()) {
            return;
        }
        using Loss = testsupport::PowerCutVfs::Loss;
        const Loss losses[] = {{Loss::Kind::SyncedOnly},
                               {Loss::Kind::AllButFirstPages, 1},
                               {Loss::Kind::AllButFirstPages, 2},
                               {Loss::Kind::Random, 0, sequence},
                               {Loss::Kind::Random, 0, sequence + 1}};
        const std::string cut = folder() + "/after-power-cut";
        for (const Loss& loss : losses) {
            // Read before the history's images: a row leaves the spill file only once the
            // history that took it is synced, so it is in one of the two.
            std::set<long> spilled;
            for (const HistoryRow& row :
                 UnwrittenSpill({UnwrittenSpill::Place(folder())}).Load().rows) {
                spilled.insert(std::strtol(row.data.c_str(), nullptr, 10));
            }
            vfs_.Rebuild(folder(), cut, loss);
            const std::string path = cut + "/" + ConversationDatabase::kFileName;
            EXPECT_EQ(connectiontest::integrity(path, "unix"), "ok")
                << "a power cut right after the acknowledgement of " << sequence;
            const std::vector<long> rows = connectiontest::storedIndices(path, "unix");
            const std::set<long> kept(rows.begin(), rows.end());
            std::vector<long> lost;
            for (const long index : covered) {
                if (kept.count(index) == 0 && spilled.count(index) == 0) {
                    lost.push_back(index);
                }
            }
            ++checked_;
            EXPECT_TRUE(lost.empty())
                << "a power cut (" << static_cast<int>(loss.kind) << "/" << loss.pages << "/"
                << loss.seed << ") right after the acknowledgement of " << sequence
                << " packets loses " << lost.size() << " of the " << covered.size()
                << " messages it covers, the first " << lost.front();
            EXPECT_EQ(rows.size(), kept.size()) << "a message is twice in the history";
        }
        coveredMost_ = std::max(coveredMost_, covered.size());
    }

    // Whether the server has heard every packet acknowledged, the clock moved on meanwhile
    // for the acknowledgement's timer.
    bool acknowledgedAll() {
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto [seq, acked] = counts();
            if (acked >= seq) {
                return true;
            }
            passSeconds(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void flood(int first, int count, int length) {
        ok(server.command("FLOOD bob alice " + std::to_string(count) + " " +
                          std::to_string(length) + " " + std::to_string(first)));
    }

    // "SESSION alice": seq and acked.
    std::pair<long, long> counts() {
        std::istringstream words(ok(server.command("SESSION alice")));
        std::string client;
        long seq = 0;
        long acked = 0;
        words >> client >> seq >> acked;
        return {seq, acked};
    }

    testsupport::PowerCutVfs vfs_;
    api::ScopedSubscription arrived_;
    api::ScopedSubscription complete_;
    std::map<long, std::uint32_t> firstPacket_;
    long complete_count_ = 0;
    int acknowledgements_ = 0;
    int checked_ = 0;
    std::size_t coveredMost_ = 0;
};

// Bursts (acknowledged every 250 packets, some acknowledgements falling inside a message of
// three parts) and a slow conversation (each message acknowledged on its own, five seconds
// after it came).
TEST_F(HistoryPowerCutE2E, EveryAcknowledgedMessageSurvivesAPowerCutRightAfterIt) {
    ASSERT_TRUE(signIn());
    constexpr int kShort = 600;
    constexpr int kLong = 40;
    constexpr int kSlow = 12;
    flood(0, kShort, 120);
    flood(kShort, kLong, 1400);
    ASSERT_TRUE(pumpUntil([this] { return complete_count_ >= kShort + kLong; }));
    for (int n = 0; n < kSlow; ++n) {
        flood(kShort + kLong + n, 1, 120);
        ASSERT_TRUE(pumpUntil([this, n] { return complete_count_ >= kShort + kLong + n + 1; }));
        passSeconds(6);
        // Its acknowledgement has left before the next message comes: the sync worker, which
        // copies the log after a sync, has had its turn between the messages however late a
        // loaded machine runs it, so the cuts cross copies of the log.
        ASSERT_TRUE(acknowledgedAll()) << "message " << kShort + kLong + n;
    }
    EXPECT_TRUE(acknowledgedAll());
    EXPECT_GE(checked_, 5 * (2 + kSlow)) << acknowledgements_ << " acknowledgements";
    // The cuts crossed copies of the log into the file.
    EXPECT_GE(ConversationDatabase::Instance()->LogCopies(), 2);
    EXPECT_EQ(coveredMost_, static_cast<std::size_t>(kShort + kLong + kSlow));
}

} // namespace
