#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The write-ahead logs and shared-memory files of the folder's databases: SQLite removes them
// when a database's last connection closes in order, and a killed program leaves them.
std::vector<std::string> openDatabaseFiles(const std::string& folder) {
    std::vector<std::string> found;
    DIR* const dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* const entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        for (const std::string suffix : {"-wal", "-shm"}) {
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                found.push_back(name);
            }
        }
    }
    ::closedir(dir);
    return found;
}

// The desktop ending the session sends SIGTERM (a terminal's Ctrl+C, SIGINT): the program
// quits in its orderly way, closing its databases (whose write-ahead logs go with the last
// connection), and exits with status 0 well within the few seconds the desktop waits.
TEST(ProgramSignalTest, TerminationSignalsQuitInOrder) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const qvtest::TempFolder folder("qv-program-signal");
        const std::string history = folder.path() + "/data/quorvane/conversations.db3";
        qvtest::ScriptProcess program(
            {QV_PROGRAM_PATH, "--config-dir", folder.path(), "--server", "127.0.0.1:9"});
        ASSERT_TRUE(program.running());
        // Up once start-up has opened the history and marked where the last run ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!exists(history + "-wal") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(exists(history + "-wal"));

        const auto sent = std::chrono::steady_clock::now();
        const int status = program.signalAndWait(signal, std::chrono::seconds(10));
        const auto took = std::chrono::steady_clock::now() - sent;
        ASSERT_TRUE(WIFEXITED(status))
            << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : -1);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_TRUE(exists(history));
        EXPECT_EQ(openDatabaseFiles(folder.path() + "/data/quorvane"), std::vector<std::string>{})
            << "databases left open";
    }
}

} // namespace
