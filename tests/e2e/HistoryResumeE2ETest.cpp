#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/HistoryHelperReports.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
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
using connectiontest::replyTo;
using connectiontest::SessionCounts;
using connectiontest::sessionOf;
using connectiontest::signedIn;
using connectiontest::storedIndices;

constexpr int kLength = 120;

// The client's link id in bob's session.
int linkOf(ChatServerProcess& server) {
    std::istringstream words(ok(server.command("SESSION bob")));
    int link = 0;
    words >> link;
    return link;
}

// A link that drops twice while the acknowledgement is held back below the received packets:
// by the first part of a message whose last part never comes, and by messages that the full
// history refused. The server sends again everything after the "PS" of the resuming AUTH,
// under its old numbers; the client counts them as the server does, so that it never
// acknowledges more than the server sent (the test server reports that as a protocol error,
// which fails the test) and the server never drops what it sent while the link was down.
// Every message is in the history at the end.
TEST(HistoryResumeE2E, LinkDropsWithTheAcknowledgementHeldBackLoseNothing) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    ok(server.command("KEEP 600"));
    ok(server.command("PINGS off"));
    const qvtest::TempFolder folder("qv-history-resume");
    const std::vector<std::string> arguments = helperArguments(server, folder.path());
    const auto flood = [&server](int first, int count) {
        ok(server.command("FLOOD alice bob " + std::to_string(count) + " " +
                          std::to_string(kLength) + " " + std::to_string(first)));
    };
    const auto countsSound = [&server](const char* when) {
        const SessionCounts counts = sessionOf(server, "bob");
        EXPECT_LE(counts.acknowledged, counts.sent) << when;
    };

    {
        qvtest::ScriptProcess helper(arguments);
        ASSERT_TRUE(helper.running());
        ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
        Progress progress;
        flood(0, 100);
        ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 100; }));

        // The first part of a message in parts, from alice (its index, 9999, is none of the
        // burst's); its last part comes only after the first resume.
        const std::string part =
            std::string("MESG\nMesg-Id: 990001\nSource-Id: 2001\n"
                        "Content-Type: text/plain\nTotal-Length: 2048\n"
                        "Timestamp: 1700000000.000000\nContent-Length: 512\n\n") +
            "9999:" + std::string(507, 'p');
        ok(server.command("SEND " + std::to_string(linkOf(server)) + " plain " +
                          ChatServerProcess::escape(part)));
        // The history refuses every write; the spill file keeps what waits.
        ASSERT_EQ(replyTo(helper, "LIMIT WAL", progress).substr(0, 2), "OK");
        flood(100, 200);
        ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 300; }));

        // The link drops; what comes meanwhile waits in the session for the resume.
        ok(server.command("CUT bob"));
        flood(300, 200);
        ASSERT_EQ(replyTo(helper, "UNLIMIT", progress), "OK");
        ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 500; }));
        // The rest of the message in parts, sent again from its first part at the resume:
        // complete now, it no longer holds the acknowledgement below the packets received.
        const std::string rest = "MESG\nMesg-Id: 990002\nCorrelation-Id: 990001\n"
                                 "Source-Id: 2001\nLast: 1\nContent-Length: 1536\n\n" +
                                 std::string(1536, 'q');
        ok(server.command("SEND " + std::to_string(linkOf(server)) + " plain " +
                          ChatServerProcess::escape(rest)));
        // Its acknowledgement comes within the five seconds after a message.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        countsSound("after the first resume");

        // Once more, with everything in the history.
        ok(server.command("CUT bob"));
        flood(500, 200);
        ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 700; }));
        countsSound("after the second resume");
        const int status = helper.closeAndWait(std::chrono::seconds(30));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // What the "BYE" left unacknowledged comes at the next sign-in.
    for (int life = 0; life < 3 && ok(server.command("STORED bob")) != "0"; ++life) {
        qvtest::ScriptProcess helper(arguments);
        ASSERT_TRUE(helper.running());
        ASSERT_EQ(signedIn(helper), "SIGNED IN");
        const int status = helper.closeAndWait(std::chrono::seconds(30));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ok(server.command("STORED bob")), "0");

    std::map<long, int> seen;
    for (const long index : storedIndices(folder.path() + "/conversations.db3")) {
        ++seen[index];
    }
    std::vector<long> missing;
    std::vector<long> twice;
    long doubled = 0;
    for (long index = 0; index < 700; ++index) {
        const int times = seen.count(index) != 0 ? seen[index] : 0;
        if (times == 0) {
            missing.push_back(index);
        }
        doubled += times > 1 ? 1 : 0;
        if (times > 1) {
            twice.push_back(index);
        }
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " of 700 messages are not in the history, "
                                 << "the first " << missing.front();
    EXPECT_EQ(doubled, 0) << "messages stored twice, the first " << twice.front();
}

} // namespace
