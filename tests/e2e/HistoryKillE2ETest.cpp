#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/HistoryHelperReports.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;
using connectiontest::ok;
using connectiontest::SessionCounts;
using connectiontest::sessionOf;
using connectiontest::storedIndices;

constexpr int kMessages = 4000;
constexpr int kLength = 120;

// A client killed in the middle of a burst of messages has stored every message that it had
// acknowledged to the server: an acknowledgement never goes out ahead of the history.
TEST(HistoryKillE2E, EveryAcknowledgedMessageIsStoredWhenTheClientIsKilled) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
    ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
    ok(server.command("CONTACT bob alice"));
    ok(server.command("KEEP 600")); // the session outlives the killed client's link
    const qvtest::TempFolder folder("qv-history-kill");

    // The helper client as a child process; killing it is the test's business.
    qvtest::ScriptProcess helper(
        {QV_HISTORY_CLIENT_HELPER, std::to_string(server.port()), folder.path(), "bob", "hunter2"});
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
    // Killed once a good part of the burst is in, with more still arriving.
    long got = 0;
    for (std::string line; got < kMessages / 3;) {
        line = helper.readLine(std::chrono::seconds(30));
        if (line.rfind("GOT ", 0) != 0) {
            break;
        }
        got = std::strtol(line.c_str() + 4, nullptr, 10);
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

} // namespace
