#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/HistoryHelperReports.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using connectiontest::addAliceAndBob;
using connectiontest::ChatServerProcess;
using connectiontest::helperArguments;
using connectiontest::ok;
using connectiontest::Progress;
using connectiontest::readUntil;
using connectiontest::replyTo;
using connectiontest::SessionCounts;
using connectiontest::sessionOf;
using connectiontest::signedIn;
using connectiontest::storedIndices;

constexpr int kMessages = 4000;
constexpr int kLength = 120;

// A client killed in the middle of a burst of messages has stored every message that it had
// acknowledged to the server: an acknowledgement never goes out ahead of the history.
TEST(HistoryKillE2E, EveryAcknowledgedMessageIsStoredWhenTheClientIsKilled) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    ok(server.command("KEEP 600")); // the session outlives the killed client's link
    const qvtest::TempFolder folder("qv-history-kill");

    // The helper client as a child process; killing it is the test's business.
    qvtest::ScriptProcess helper(helperArguments(server, folder.path()));
    ASSERT_TRUE(helper.running());
    ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");

    // From here on the only packets the server sends to bob are the burst's, numbered one
    // after another: no answers to the client's pings.
    ok(server.command("PINGS off"));
    const SessionCounts before = sessionOf(server, "bob");

    std::thread burst([&server] {
        server.command("FLOOD alice bob " + std::to_string(kMessages) + " " +
                       std::to_string(kLength));
    });
    // Killed once a good part of the burst is in and the server has heard some of it
    // acknowledged (however long the sync took on a busy machine), with more still arriving.
    long got = 0;
    for (std::string line; got < kMessages / 3;) {
        line = helper.readLine(std::chrono::seconds(30));
        if (line.rfind("GOT ", 0) != 0) {
            break;
        }
        got = std::strtol(line.c_str() + 4, nullptr, 10);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sessionOf(server, "bob").acknowledged <= before.sent &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    helper.kill();
    burst.join();
    ASSERT_GE(got, kMessages / 3);

    // The last acknowledgement that reached the server covers the burst's first packets.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const SessionCounts after = sessionOf(server, "bob");
    const long acknowledged = after.acknowledged - before.sent;
    ASSERT_GT(acknowledged, 0) << "the client acknowledged none of the burst";
    ASSERT_LE(acknowledged, kMessages);

    const std::vector<long> rows = storedIndices(folder.path() + "/conversations.db3");
    const std::set<long> stored(rows.begin(), rows.end());
    std::vector<long> missing;
    for (long index = 0; index < acknowledged; ++index) {
        if (stored.count(index) == 0) {
            missing.push_back(index);
        }
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << acknowledged
                                 << " acknowledged messages are not in the history, the first "
                                 << missing.front();
}

// ---- the kill campaign ----

// More than the 1,000 newest rows that a message sent again was once compared with.
constexpr long kCampaignMessages = 1500;
// More than this many wait in memory only in a run of HeldThenRoom (the end comes this many
// and more after the disk filled, and a few may still have gone in before it did).
constexpr long kHeld = 1000;

// Where the client's files go while the messages arrive.
enum class Disk {
    Room,
    // The history's log cannot grow; smaller files (the spill file of waiting messages) can.
    Filling,
    // Nothing can grow past a few hundred bytes, and there is no runtime folder: no place
    // lasts for a message the history refuses.
    NoSecondPlace,
    // As NoSecondPlace while more than 1,000 messages arrive, held back from the
    // acknowledgement; then room again, and the end comes as soon as the history has them,
    // before they are acknowledged: the server sends them all again.
    HeldThenRoom,
};

struct CampaignRun {
    Disk disk = Disk::Room;
    int signal = SIGKILL;
    unsigned seed = 0;
};

std::string describe(const CampaignRun& run) {
    const char* const disk = run.disk == Disk::Room            ? "room"
                             : run.disk == Disk::Filling       ? "disk filling"
                             : run.disk == Disk::NoSecondPlace ? "no second place"
                                                               : "held, then room";
    return std::string(disk) + ", " + (run.signal == SIGKILL ? "SIGKILL" : "SIGTERM") + ", seed " +
           std::to_string(run.seed);
}

// What the server keeps for bob to send again: messages stored while he has no session.
std::string storedFor(ChatServerProcess& server) {
    return ok(server.command("STORED bob"));
}

// 1,500 messages arrive; the link drops once on the way (but where no place lasts) and the
// session is resumed; the client is killed (SIGKILL) or told to end (SIGTERM) at a random
// moment, the disk maybe filling up before it; then it starts again with room, maybe killed
// once more while the server sends again what it never heard acknowledged, until the server
// holds nothing. Every message is then in the history once, in order.
void runCampaign(const CampaignRun& run) {
    SCOPED_TRACE(describe(run));
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    ok(server.command("KEEP 600"));
    // No "P" answers: once the client has acknowledged everything, the server holds nothing.
    ok(server.command("PINGS off"));
    const qvtest::TempFolder folder("qv-kill-campaign");
    const std::vector<std::string> arguments = helperArguments(server, folder.path());
    std::mt19937 random(run.seed);
    const auto draw = [&random](long low, long high) {
        return std::uniform_int_distribution<long>(low, high)(random);
    };
    {
        std::optional<qvtest::ScopedEnvironmentVariable> runtime;
        if (run.disk == Disk::NoSecondPlace || run.disk == Disk::HeldThenRoom) {
            runtime.emplace("XDG_RUNTIME_DIR");
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        qvtest::ScriptProcess helper(arguments);
        runtime.reset();
        ASSERT_TRUE(helper.running());
        ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
        Progress progress;
        const bool held = run.disk == Disk::HeldThenRoom;
        const long fillAt = held ? draw(1, 5) * 20 : draw(1, 30) * 20;
        const long endAt = held ? draw((fillAt + kHeld + 100) / 20, kCampaignMessages / 20 - 1) * 20
                                : draw(fillAt / 20 + 1, kCampaignMessages / 20 - 1) * 20;
        // Where no place lasts, a resume would only bring back what waits in memory.
        const long cutAt =
            run.disk == Disk::NoSecondPlace ? -1 : draw(fillAt / 20, endAt / 20) * 20;
        // The messages go out in pieces, so that the disk fills and the link drops between
        // them, not after the whole burst is in.
        long sent = 0;
        const auto floodTo = [&server, &sent](long upTo) {
            if (upTo > sent) {
                ok(server.command("FLOOD alice bob " + std::to_string(upTo - sent) + " 120 " +
                                  std::to_string(sent)));
                sent = upTo;
            }
        };
        if (run.disk != Disk::Room) {
            floodTo(fillAt);
            ASSERT_TRUE(readUntil(helper, progress,
                                  [fillAt](const Progress& p) { return p.got >= fillAt; }));
            const std::string reply =
                replyTo(helper, run.disk == Disk::Filling ? "LIMIT WAL" : "LIMIT 256", progress);
            ASSERT_EQ(reply.substr(0, 2), "OK") << reply;
        }
        if (cutAt >= 0) {
            floodTo(cutAt);
            ASSERT_TRUE(
                readUntil(helper, progress, [cutAt](const Progress& p) { return p.got >= cutAt; }));
            ok(server.command("CUT bob"));
        }
        floodTo(kCampaignMessages);
        ASSERT_TRUE(
            readUntil(helper, progress, [endAt](const Progress& p) { return p.got >= endAt; }));
        if (held) {
            ASSERT_GT(progress.unwritten, kHeld);
            const std::string reply = replyTo(helper, "UNLIMIT", progress);
            ASSERT_EQ(reply.substr(0, 2), "OK") << reply;
            // Written at the next retry; the acknowledgement follows seconds later.
            ASSERT_TRUE(
                readUntil(helper, progress, [](const Progress& p) { return p.unwritten == 0; }));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(draw(0, 40)));
        }
        if (run.signal == SIGKILL) {
            helper.kill();
        } else {
            const int status = helper.signalAndWait(SIGTERM, std::chrono::seconds(30));
            ASSERT_TRUE(WIFEXITED(status)) << status;
        }
    }
    // Again with room, until the server holds nothing: each start has what the server sent
    // again by the time it is signed in, and its orderly end acknowledges everything it took
    // ("BYE" ends the session, so whatever it did not acknowledge is stored for the next).
    // Half the runs are killed once more while the missed messages come.
    bool drained = false;
    for (int life = 0; life < 5 && !drained; ++life) {
        qvtest::ScriptProcess helper(arguments);
        ASSERT_TRUE(helper.running());
        if (life == 0 && draw(0, 1) == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(draw(0, 600)));
            helper.kill();
            continue;
        }
        ASSERT_EQ(signedIn(helper), "SIGNED IN");
        const int status = helper.closeAndWait(std::chrono::seconds(30));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        drained = storedFor(server) == "0";
    }
    ASSERT_TRUE(drained) << "the server still holds " << storedFor(server)
                         << " messages for the client";
    const std::vector<long> stored = storedIndices(folder.path() + "/conversations.db3");
    std::vector<long> expected(kCampaignMessages);
    std::iota(expected.begin(), expected.end(), 0);
    std::map<long, int> seen;
    for (const long index : stored) {
        ++seen[index];
    }
    long doubled = 0;
    for (const auto& [index, times] : seen) {
        doubled += times > 1 ? 1 : 0;
    }
    EXPECT_TRUE(stored == expected)
        << "the history holds " << stored.size() << " rows for " << kCampaignMessages
        << " messages (" << seen.size() << " different, " << doubled << " more than once)";
}

// The runs: each kind of disk with each ending, on seeds that QV_KILL_CAMPAIGN_ROUNDS (1 by
// default) multiplies; the full campaign runs under its own label.
TEST(HistoryKillCampaign, EveryMessageOnceAndInOrderThroughKillsAndFullDisks) {
    const char* const rounds = std::getenv("QV_KILL_CAMPAIGN_ROUNDS");
    const long count = rounds != nullptr ? std::max(1L, std::strtol(rounds, nullptr, 10)) : 1;
    for (long round = 0; round < count; ++round) {
        for (const Disk disk :
             {Disk::Room, Disk::Filling, Disk::NoSecondPlace, Disk::HeldThenRoom}) {
            for (const int signal : {SIGKILL, SIGTERM}) {
                const auto seed = static_cast<unsigned>(round * 8 + static_cast<int>(disk) * 2 +
                                                        (signal == SIGKILL ? 0 : 1) + 1);
                runCampaign({disk, signal, seed});
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

} // namespace
