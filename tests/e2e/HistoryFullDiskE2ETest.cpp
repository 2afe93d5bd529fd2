#include "tests/e2e/ChatServerProcess.h"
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

using connectiontest::ChatServerProcess;

constexpr int kLength = 120;
// The helper's file-size limit: the history's write-ahead log cannot take a single page.
constexpr const char* kFullDisk = "LIMIT 1024";

std::string ok(const std::string& reply) {
    EXPECT_EQ(reply.substr(0, 2), "OK") << reply;
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

// The index at the start of every payload stored in the conversation tables of the file, in
// the order of the rows.
std::vector<long> storedIndices(const std::string& path) {
    std::vector<long> indices;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return indices;
    }
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'conversations'", -1,
        &statement, nullptr);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    for (const std::string& table : tables) {
        const std::string sql = "SELECT data FROM `" + table + "` ORDER BY rowid";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 0));
            const std::string payload(data != nullptr ? data : "",
                                      static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            indices.push_back(std::strtol(payload.c_str(), nullptr, 10));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return indices;
}

// What the helper client has reported.
struct Progress {
    long got = 0;
    long unwritten = 0;
};

// Reads the helper's reports until the condition holds; false when it falls silent first.
bool readUntil(qvtest::ScriptProcess& helper, Progress& progress,
               const std::function<bool(const Progress&)>& done) {
    while (!done(progress)) {
        const std::string line = helper.readLine(std::chrono::seconds(30));
        if (line.rfind("GOT ", 0) == 0) {
            progress.got = std::strtol(line.c_str() + 4, nullptr, 10);
        } else if (line.rfind("UNWRITTEN ", 0) == 0) {
            progress.unwritten = std::strtol(line.c_str() + 10, nullptr, 10);
        } else {
            ADD_FAILURE() << "the helper said \"" << line << "\" after " << progress.got
                          << " messages with " << progress.unwritten << " unwritten";
            return false;
        }
    }
    return true;
}

// The disk fills up in the middle of 1,000 messages, all of which the client acknowledges as
// they come; once there is room again every one of them is in the history, once, in order.
TEST(HistoryFullDiskE2E, MessagesReceivedWhileTheDiskIsFullAreWrittenOnceThereIsRoom) {
    ChatServerProcess server;
    ASSERT_TRUE(server.started());
    ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
    ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
    ok(server.command("CONTACT bob alice"));
    const qvtest::TempFolder folder("qv-history-full");

    qvtest::ScriptProcess helper(
        {QV_HISTORY_CLIENT_HELPER, std::to_string(server.port()), folder.path(), "bob", "hunter2"});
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
