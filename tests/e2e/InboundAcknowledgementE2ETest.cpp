#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/HistoryHelperReports.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <map>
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
using connectiontest::SessionCounts;
using connectiontest::sessionOf;
using connectiontest::signedIn;
using connectiontest::storedIndices;

constexpr int kLength = 120;

// How many times each index is in the history.
std::map<long, int> timesStored(const std::string& folder) {
    std::map<long, int> times;
    for (const long index : storedIndices(folder + "/conversations.db3")) {
        ++times[index];
    }
    return times;
}

// The client's link id in bob's session.
std::string linkOf(ChatServerProcess& server) {
    std::istringstream words(ok(server.command("SESSION bob")));
    std::string link;
    words >> link;
    return link;
}

void endHelper(qvtest::ScriptProcess& helper) {
    const int status = helper.closeAndWait(std::chrono::seconds(30));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A payload the history's index reader reads as `index`: "<index>:" and letters.
std::string payload(long index, std::size_t length) {
    std::string text = std::to_string(index) + ":";
    text.resize(std::max(length, text.size()), 'm');
    return text;
}

// Two equal messages at one server time, private and to a group, are two messages: the
// client compares as a redelivery only what the server may send again, so both are stored.
TEST(InboundAcknowledgementE2E, TwoEqualLiveMessagesAtOneServerTimeAreBothStored) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    ok(server.command("GROUP 77 alice Tea"));
    ok(server.command("MEMBER 77 bob 1"));
    const qvtest::TempFolder folder("qv-equal-live");
    {
        qvtest::ScriptProcess helper(helperArguments(server, folder.path()));
        ASSERT_TRUE(helper.running());
        ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
        ok(server.command("CLOCK 1700000000.5"));
        ok(server.command("FLOOD alice bob 1 " + std::to_string(kLength) + " 0"));
        ok(server.command("FLOOD alice bob 1 " + std::to_string(kLength) + " 0"));
        for (int copy = 0; copy < 2; ++copy) {
            ok(server.command("SAY alice g:77 text/plain " + payload(1, kLength)));
        }
        // The twentieth message says that all before it came.
        ok(server.command("FLOOD alice bob 16 " + std::to_string(kLength) + " 2"));
        Progress progress;
        ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 20; }));
        endHelper(helper);
    }
    std::map<long, int> times = timesStored(folder.path());
    EXPECT_EQ(times[0], 2) << "the private pair";
    EXPECT_EQ(times[1], 2) << "the group pair";
    for (long index = 2; index < 18; ++index) {
        EXPECT_EQ(times[index], 1) << index;
    }
}

// A voice message streamed while it is recorded: a part every 4 s for a minute. It arrives
// whole, and the acknowledgement covers its parts only once it is stored.
TEST(InboundAcknowledgementE2E, AMessageInPartsOverAMinuteIsStoredWholeThenAcknowledged) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    const qvtest::TempFolder folder("qv-parts-minute");
    qvtest::ScriptProcess helper(helperArguments(server, folder.path()));
    ASSERT_TRUE(helper.running());
    ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");

    constexpr int kParts = 16;
    constexpr std::size_t kPart = 400;
    const std::string link = linkOf(server);
    const long before = sessionOf(server, "bob").sent;
    const std::string first =
        "MESG\nMesg-Id: 990001\nSource-Id: 2001\nContent-Type: audio/speex\n"
        "Total-Length: " +
        std::to_string(kParts * kPart) +
        "\nTimestamp: 1700000000.000000\nContent-Length: " + std::to_string(kPart) + "\n\n" +
        payload(9999, kPart);
    ok(server.command("SEND " + link + " plain " + ChatServerProcess::escape(first)));
    for (int part = 1; part < kParts; ++part) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        // Below its first part all along, whatever the pings since.
        EXPECT_LE(sessionOf(server, "bob").acknowledged, before) << "at part " << part;
        const bool last = part == kParts - 1;
        const std::string next = "MESG\nMesg-Id: " + std::to_string(990001 + part) +
                                 "\nCorrelation-Id: 990001\nSource-Id: 2001\n" +
                                 (last ? "Last: 1\n" : "") +
                                 "Content-Length: " + std::to_string(kPart) + "\n\n" +
                                 std::string(kPart, static_cast<char>('a' + part));
        ok(server.command("SEND " + link + " plain " + ChatServerProcess::escape(next)));
    }
    ok(server.command("FLOOD alice bob 19 " + std::to_string(kLength) + " 0"));
    Progress progress;
    ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 20; }));
    // Its acknowledgement comes with the ping that follows a message; looked for until then.
    SessionCounts counts = sessionOf(server, "bob");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counts.acknowledged < before + kParts && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        counts = sessionOf(server, "bob");
    }
    EXPECT_GE(counts.acknowledged, before + kParts);
    EXPECT_LE(counts.acknowledged, counts.sent);
    endHelper(helper);

    std::map<long, int> times = timesStored(folder.path());
    EXPECT_EQ(times[9999], 1);
    for (long index = 0; index < 19; ++index) {
        EXPECT_EQ(times[index], 1) << index;
    }
}

// The server stops for 90 s inside a message's third block. The keep-alive rule gives the
// link up (ping interval + 30 s after the last bytes), the session is resumed, and the message,
// never acknowledged away, is sent again and stored once.
TEST(InboundAcknowledgementE2E, AServerStallingInsideABlockIsGivenUpAndTheMessageStoredOnce) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    ok(server.command("KEEP 600"));
    const qvtest::TempFolder folder("qv-stall-block");
    qvtest::ScriptProcess helper(helperArguments(server, folder.path()));
    ASSERT_TRUE(helper.running());
    ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");

    ok(server.command("STALL bob 3 90"));
    const auto started = std::chrono::steady_clock::now();
    ok(server.command("SAY alice bob text/plain " + payload(9999, 1300)));
    // A control command is answered within 30 s: the wait for the resume is asked in steps.
    bool resumed = false;
    for (int step = 0; step < 5 && !resumed; ++step) {
        resumed = server.command("WAITLOGIN 17000 bob 1").substr(0, 2) == "OK";
    }
    ASSERT_TRUE(resumed) << "no resume within 85 s: the stalled link was not given up";
    // Before the stall ends: given up by the keep-alive rule, not by the stall's end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(90));

    ok(server.command("FLOOD alice bob 19 " + std::to_string(kLength) + " 0"));
    Progress progress;
    ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 20; }));
    const SessionCounts counts = sessionOf(server, "bob");
    EXPECT_LE(counts.acknowledged, counts.sent);
    endHelper(helper);

    std::map<long, int> times = timesStored(folder.path());
    EXPECT_EQ(times[9999], 1);
    for (long index = 0; index < 19; ++index) {
        EXPECT_EQ(times[index], 1) << index;
    }
}

} // namespace
