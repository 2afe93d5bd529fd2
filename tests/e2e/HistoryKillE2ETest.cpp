#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using connectiontest::ChatServerProcess;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 4000;
constexpr int kLength = 120;

// The helper client as a child process: its standard input and output are pipes; killing it
// is the test's business.
class HelperProcess {
public:
    explicit HelperProcess(const std::vector<std::string>& arguments) {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toHelper_ = in[1];
        fromHelper_ = out[0];
    }
    ~HelperProcess() {
        kill();
        ::close(toHelper_);
        ::close(fromHelper_);
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }

    // The next line, or empty when none comes in time (or the helper ended).
    std::string readLine(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return {};
            }
            pollfd wait{fromHelper_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t got = ::read(fromHelper_, buffer, sizeof buffer);
            if (got <= 0) {
                return {};
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // SIGKILL: no chance to commit or flush anything.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int toHelper_ = -1;
    int fromHelper_ = -1;
    std::string pending_;
};

std::string ok(const std::string& reply) {
    EXPECT_EQ(reply.substr(0, 2), "OK") << reply;
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

// SESSION's reply: client id, packets sent, packets acknowledged, ...
struct SessionCounts {
    long sent = 0;
    long acknowledged = 0;
};

SessionCounts sessionOf(ChatServerProcess& server, const char* user) {
    std::istringstream words(ok(server.command(std::string("SESSION ") + user)));
    std::string client;
    SessionCounts counts;
    words >> client >> counts.sent >> counts.acknowledged;
    return counts;
}

// The index at the start of every payload stored in the conversation tables of the file.
std::set<long> storedIndices(const std::string& path) {
    std::set<long> indices;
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
        const std::string sql = "SELECT data FROM `" + table + "`";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 0));
            const std::string payload(data != nullptr ? data : "",
                                      static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
            indices.insert(std::strtol(payload.c_str(), nullptr, 10));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return indices;
}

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

    HelperProcess helper(
        {QV_HISTORY_CLIENT_HELPER, std::to_string(server.port()), folder.path(), "bob", "hunter2"});
    ASSERT_TRUE(helper.started());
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

    const std::set<long> stored = storedIndices(folder.path() + "/conversations.db3");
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
