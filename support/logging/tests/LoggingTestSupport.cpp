/*
 * Gives the logging tests a logger that records what it receives, access to files in a temporary
 * folder, a fixed time zone and messages with a known time. The recorder is written to on its
 * logger's queue and read from the test's thread, so one mutex guards its state. The other helpers
 * remove chance from timing: one drains the queues, and one creates files whose stamps are
 * strictly increasing.
 */
#include "LoggingTestSupport.h"

#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace logtest {

void RecordingLogger::logMessage(const LgLogMessage& message) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(message.logMsg());
    // Once false it stays false, so a single call off the queue is still seen at the end of the
    // test.
    alwaysOnOwnQueue_ = alwaysOnOwnQueue_ && isOnInternalLoggerQueue();
}

void RecordingLogger::didAddLogger() {
    const std::lock_guard lock(mutex_);
    events_.emplace_back("added");
    alwaysOnOwnQueue_ = alwaysOnOwnQueue_ && isOnInternalLoggerQueue();
}

void RecordingLogger::willRemoveLogger() {
    const std::lock_guard lock(mutex_);
    // The number of lines so far goes into the event, which lets a test check the order of
    // callbacks and messages.
    events_.emplace_back("removed after " + std::to_string(lines_.size()));
    alwaysOnOwnQueue_ = alwaysOnOwnQueue_ && isOnInternalLoggerQueue();
}

void RecordingLogger::flush() {
    const std::lock_guard lock(mutex_);
    events_.emplace_back("flushed after " + std::to_string(lines_.size()));
    alwaysOnOwnQueue_ = alwaysOnOwnQueue_ && isOnInternalLoggerQueue();
}

// Returns a copy made under the lock, so the caller can compare it while further messages arrive.
std::vector<std::string> RecordingLogger::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> RecordingLogger::events() const {
    const std::lock_guard lock(mutex_);
    return events_;
}

bool RecordingLogger::alwaysOnOwnQueue() const {
    const std::lock_guard lock(mutex_);
    return alwaysOnOwnQueue_;
}

std::vector<std::string> TempFolder::fileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory entries come in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string.
std::string TempFolder::read(const std::string& name) const {
    std::ifstream in(fs::path(path()) / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void TempFolder::write(const std::string& name, const std::string& content) const {
    std::ofstream out(fs::path(path()) / name, std::ios::binary);
    out << content;
}

UtcTimeZone::UtcTimeZone() {
    if (const char* tz = std::getenv("TZ")) {
        // Copied before setenv(), which may invalidate the pointer from getenv().
        previous_ = tz;
        hadPrevious_ = true;
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

UtcTimeZone::~UtcTimeZone() {
    // An empty TZ is not the same as none, so a separate flag records whether there was one.
    if (hadPrevious_) {
        setenv("TZ", previous_.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// A change can pass through the core's queue to the logger's, so they are drained in that order.
// The other way round could miss a job handed on in between.
void settle(LgAbstractLogger& logger) {
    LgLog::loggingQueue().sync([] {});
    logger.loggerQueue()->sync([] {});
}

void createFileAfterPrevious(const std::string& path) {
    // Kept between calls and not locked, so the files have to be created from one thread.
    static timespec last{};
    // Wait until the file-system clock has moved past the last creation.
    for (;;) {
        timespec now{};
        // Linux commonly stamps files from this coarse clock, which moves in ticks. A finer clock
        // could pass the last stamp while a new file would still get the same one.
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > last.tv_sec || (now.tv_sec == last.tv_sec && now.tv_nsec > last.tv_nsec)) {
            break;
        }
        usleep(200);
    }
    // O_EXCL refuses an existing file, which would keep its old creation time.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    struct statx info {};
    ASSERT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info), 0);
    // Not every file system reports a creation time, and the mask tells whether it did. For a file
    // just created empty, the modification time serves as well.
    const statx_timestamp& stamp =
        (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    last.tv_sec = stamp.tv_sec;
    last.tv_nsec = stamp.tv_nsec;
}

std::chrono::system_clock::time_point fixedTime() {
    using namespace std::chrono;
    // 2024-01-02 03:04:05 UTC
    return system_clock::time_point(seconds(1704164645)) + milliseconds(678);
}

// Level 15 includes the flags 1, 2, 4 and 8. The file and function names are literals that live as
// long as the program, so the message need not copy them.
std::shared_ptr<const LgLogMessage> message(std::string text, int flag,
                                            std::chrono::system_clock::time_point when) {
    return std::make_shared<const LgLogMessage>(std::move(text), 15, flag, 0, __FILE__, "message",
                                                __LINE__, std::nullopt, 0, when);
}

} // namespace logtest
