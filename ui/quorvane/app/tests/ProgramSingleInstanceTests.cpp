#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kAlreadyRunning = "quorvane: already running with this configuration";

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> programArguments(const std::string& folder) {
    return {QV_PROGRAM_PATH, "--config-dir", folder, "--server", "127.0.0.1:9"};
}

// Up once start-up has opened the history.
bool waitUntilUp(const std::string& folder) {
    const std::string log = folder + "/data/quorvane/conversations.db3-wal";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!exists(log) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return exists(log);
}

// The files of the configuration's data and settings folders (the history, the settings,
// the lock) with their sizes and times of change.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& own : {folder + "/data/quorvane", folder + "/config/quorvane"}) {
        if (!exists(own)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(own)) {
            struct stat info {};
            if (::lstat(entry.path().c_str(), &info) == 0) {
                files[entry.path().string()] =
                    std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec) + "/" + std::to_string(info.st_ino);
            }
        }
    }
    return files;
}

// A connection to the running program's socket that says nothing; -1 on failure.
int connectSilently(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other side closes the connection (without a word) within the time.
bool closedByPeer(int fd, std::chrono::milliseconds within) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(within.count())) != 1) {
        return false;
    }
    char byte = 0;
    return ::read(fd, &byte, 1) <= 0;
}

int endInOrder(qvtest::ScriptProcess& program) {
    return program.signalAndWait(SIGTERM, std::chrono::seconds(30));
}

// A later start on a configuration that a program runs already asks that program to show its
// window and ends at once, leaving the configuration's files as they are; even when the
// running program does not answer (stopped here), the later start never goes on to use them.
TEST(ProgramSingleInstanceTest, ALaterStartShowsTheRunningProgramAndEnds) {
    const qvtest::TempFolder folder("qv-program-single");
    qvtest::ScriptProcess first(programArguments(folder.path()));
    ASSERT_TRUE(first.running());
    ASSERT_TRUE(waitUntilUp(folder.path()));

    // A connection that says nothing holds nothing up and is closed within a few seconds.
    const int silent = connectSilently(folder.path() + "/data/quorvane/quorvane.socket");
    ASSERT_GE(silent, 0) << std::strerror(errno);
    {
        qvtest::ScriptProcess later(programArguments(folder.path()));
        EXPECT_EQ(later.readLine(std::chrono::seconds(60)),
                  std::string(kAlreadyRunning) + "; its window is shown");
        const int status = later.closeAndWait(std::chrono::seconds(30));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_TRUE(closedByPeer(silent, std::chrono::seconds(30)));
    ::close(silent);

    // Frozen, the running program neither answers nor writes: the later start changes nothing.
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
    const std::map<std::string, std::string> before = snapshot(folder.path());
    {
        qvtest::ScriptProcess later(programArguments(folder.path()));
        EXPECT_EQ(later.readLine(std::chrono::seconds(60)), kAlreadyRunning);
        const int status = later.closeAndWait(std::chrono::seconds(30));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(snapshot(folder.path()), before);
    ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);

    const int status = endInOrder(first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Two programs started at the same moment on one configuration: one runs it, the other ends.
TEST(ProgramSingleInstanceTest, OfTwoStartedAtOnceOneRuns) {
    const qvtest::TempFolder folder("qv-program-single-twice");
    qvtest::ScriptProcess a(programArguments(folder.path()));
    qvtest::ScriptProcess b(programArguments(folder.path()));
    ASSERT_TRUE(a.running());
    ASSERT_TRUE(b.running());
    qvtest::ScriptProcess* ended = nullptr;
    qvtest::ScriptProcess* runs = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (ended == nullptr && std::chrono::steady_clock::now() < deadline) {
        for (qvtest::ScriptProcess* const program : {&a, &b}) {
            const std::string line = program->readLine(std::chrono::milliseconds(200));
            if (line.rfind(kAlreadyRunning, 0) == 0) {
                ended = program;
                runs = program == &a ? &b : &a;
                break;
            }
        }
    }
    ASSERT_NE(ended, nullptr) << "both run";
    const int endedStatus = ended->closeAndWait(std::chrono::seconds(30));
    EXPECT_TRUE(WIFEXITED(endedStatus) && WEXITSTATUS(endedStatus) == 0) << endedStatus;
    ASSERT_TRUE(waitUntilUp(folder.path()));
    const int status = endInOrder(*runs);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
