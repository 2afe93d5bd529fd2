#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/HistoryHelperReports.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <numeric>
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
using connectiontest::signedIn;
using connectiontest::storedIndices;

constexpr int kLength = 120;

// Starts the helper again with room until the server holds nothing more for bob: each life
// takes what the server sends again and acknowledges it as it ends. True when drained.
bool drain(ChatServerProcess& server, const std::vector<std::string>& arguments) {
    for (int life = 0; life < 5; ++life) {
        qvtest::ScriptProcess helper(arguments);
        if (!helper.running() || signedIn(helper) != "SIGNED IN") {
            return false;
        }
        const int status = helper.closeAndWait(std::chrono::seconds(30));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (ok(server.command("STORED bob")) == "0") {
            return true;
        }
    }
    return false;
}

// Each index once, in order; a text that says what differs otherwise.
std::string onceEach(const std::vector<long>& stored, long count) {
    std::vector<long> expected(static_cast<std::size_t>(count));
    std::iota(expected.begin(), expected.end(), 0);
    if (stored == expected) {
        return {};
    }
    std::map<long, int> seen;
    for (const long index : stored) {
        ++seen[index];
    }
    long doubled = 0;
    for (const auto& [index, times] : seen) {
        doubled += times > 1 ? 1 : 0;
    }
    return "the history holds " + std::to_string(stored.size()) + " rows for " +
           std::to_string(count) + " messages (" + std::to_string(seen.size()) + " different, " +
           std::to_string(doubled) + " more than once)";
}

// The column of the conversations' one row in `conversations`.
long unreadCount(const std::string& path) {
    sqlite3* db = nullptr;
    long count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT sum(unread_count) FROM conversations", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = static_cast<long>(sqlite3_column_int64(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// 1,500 messages arrive while the disk is full: none can be written or kept on the disk, so
// the acknowledgement stays below all of them. Room comes back, all are written, and the
// client is killed before it acknowledges them: the server sends every one of them again, far
// more than the newest rows of a conversation, and each is recognised.
TEST(HistoryRedeliveryE2E, FifteenHundredHeldMessagesSentAgainAfterAKillAreStoredOnce) {
    constexpr long kHeld = 1500;
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    ok(server.command("KEEP 600"));
    ok(server.command("PINGS off"));
    const qvtest::TempFolder folder("qv-redelivery-held");
    const std::vector<std::string> arguments = helperArguments(server, folder.path());
    {
        qvtest::ScriptProcess helper(arguments);
        ASSERT_TRUE(helper.running());
        ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
        // Neither the history nor the file beside it can grow.
        ASSERT_EQ(helper.command("LIMIT 1024"), "OK");
        ok(server.command("FLOOD alice bob " + std::to_string(kHeld) + " " +
                          std::to_string(kLength)));
        Progress progress;
        ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) {
            return p.got >= kHeld && p.unwritten == kHeld;
        }));
        ASSERT_EQ(helper.command("UNLIMIT"), "OK");
        ASSERT_TRUE(
            readUntil(helper, progress, [](const Progress& p) { return p.unwritten == 0; }));
        helper.kill();
    }
    ASSERT_EQ(storedIndices(folder.path() + "/conversations.db3").size(),
              static_cast<std::size_t>(kHeld));

    ASSERT_TRUE(drain(server, arguments))
        << "the server still holds " << ok(server.command("STORED bob")) << " messages";
    const std::string history = folder.path() + "/conversations.db3";
    const std::string differs = onceEach(storedIndices(history), kHeld);
    EXPECT_TRUE(differs.empty()) << differs;
    EXPECT_EQ(unreadCount(history), kHeld);
}

// Group messages that the client took but never acknowledged come again at its next login:
// each is recognised in its group, and shown, stored and counted unread once.
TEST(HistoryRedeliveryE2E, AGroupMessageSentAgainAtALoginIsStoredAndCountedOnce) {
    constexpr long kMessages = 20;
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    ok(server.command("GROUP 300 alice Hikers"));
    ok(server.command("MEMBER 300 bob 1"));
    ok(server.command("KEEP 600"));
    ok(server.command("PINGS off"));
    const qvtest::TempFolder folder("qv-redelivery-group");
    const std::vector<std::string> arguments = helperArguments(server, folder.path());
    {
        qvtest::ScriptProcess helper(arguments);
        ASSERT_TRUE(helper.running());
        ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
        for (long n = 0; n < kMessages; ++n) {
            ok(server.command("SAYAS alice g:300 text/plain - " + std::to_string(n) +
                              ":to\\x20the\\x20hikers"));
        }
        Progress progress;
        ASSERT_TRUE(
            readUntil(helper, progress, [](const Progress& p) { return p.got >= kMessages; }));
        // Once the receive's batch is committed, and well before the acknowledgement, which
        // leaves five seconds after the first message.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        helper.kill();
    }
    const std::string history = folder.path() + "/conversations.db3";
    ASSERT_EQ(storedIndices(history).size(), static_cast<std::size_t>(kMessages));

    ASSERT_TRUE(drain(server, arguments))
        << "the server still holds " << ok(server.command("STORED bob")) << " messages";
    const std::string differs = onceEach(storedIndices(history), kMessages);
    EXPECT_TRUE(differs.empty()) << differs;
    EXPECT_EQ(unreadCount(history), kMessages);
}

} // namespace
