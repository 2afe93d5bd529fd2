#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/HistoryHelperReports.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using connectiontest::addAliceAndBob;
using connectiontest::ChatServerProcess;
using connectiontest::helperArguments;
using connectiontest::ok;
using connectiontest::Progress;
using connectiontest::readUntil;
using connectiontest::storedIndices;

constexpr int kLength = 120;
// The helper's file-size limit: the history's write-ahead log cannot take a single page.
constexpr const char* kFullDisk = "LIMIT 1024";

// The disk fills up in the middle of 1,000 messages, all of which the client acknowledges as
// they come; once there is room again every one of them is in the history, once, in order.
TEST(HistoryFullDiskE2E, MessagesReceivedWhileTheDiskIsFullAreWrittenOnceThereIsRoom) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    addAliceAndBob(server);
    const qvtest::TempFolder folder("qv-history-full");

    qvtest::ScriptProcess helper(helperArguments(server, folder.path()));
    ASSERT_TRUE(helper.running());
    ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
    const auto flood = [&server](int first, int count) {
        ok(server.command("FLOOD alice bob " + std::to_string(count) + " " +
                          std::to_string(kLength) + " " + std::to_string(first)));
    };

    Progress progress;
    flood(0, 400);
    ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) { return p.got >= 400; }));
    ASSERT_EQ(helper.command(kFullDisk), "OK");

    // Every one of these fails to be written, and waits.
    flood(400, 300);
    ASSERT_TRUE(readUntil(helper, progress,
                          [](const Progress& p) { return p.got >= 700 && p.unwritten == 300; }));
    ASSERT_EQ(helper.command("UNLIMIT"), "OK");

    // These arrive while the others may still wait: they are written after them.
    flood(700, 300);
    ASSERT_TRUE(readUntil(helper, progress,
                          [](const Progress& p) { return p.got >= 1000 && p.unwritten == 0; }));

    const std::vector<long> stored = storedIndices(folder.path() + "/conversations.db3");
    std::vector<long> expected(1000);
    for (long index = 0; index < 1000; ++index) {
        expected[static_cast<std::size_t>(index)] = index;
    }
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected) << "the history is not the 1,000 messages once each in order";
}

} // namespace
