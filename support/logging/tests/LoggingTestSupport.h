#pragma once

#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgLogMessage.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace logtest {

// Keeps the text and flag of every message, checking that each call comes on its own queue.
class RecordingLogger final : public LgAbstractLogger {
public:
    explicit RecordingLogger(std::string name = "test.recorder")
        : LgAbstractLogger(std::move(name)) {}

    void logMessage(const LgLogMessage& message) override;
    void didAddLogger() override;
    void willRemoveLogger() override;
    void flush() override;

    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] std::vector<std::string> events() const;
    [[nodiscard]] bool alwaysOnOwnQueue() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> events_;
    bool alwaysOnOwnQueue_ = true;
};

// A folder of its own under the test temporary folder, removed again at the end.
class TempFolder {
public:
    [[nodiscard]] const std::string& path() const noexcept { return folder_.path(); }
    [[nodiscard]] std::vector<std::string> fileNames() const; // sorted
    [[nodiscard]] std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;

private:
    qvtest::TempFolder folder_{"qvlog"};
};

// Local time is UTC for the test, so that time stamps have one spelling.
class UtcTimeZone {
public:
    UtcTimeZone();
    ~UtcTimeZone();
    UtcTimeZone(const UtcTimeZone&) = delete;
    UtcTimeZone& operator=(const UtcTimeZone&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// Waits until every step queued so far through the logging queue has reached the queue of
// the logger and run there.
void settle(LgAbstractLogger& logger);

// Creates an empty file whose file-system creation time is later than that of every file made
// before (time stamps come from a coarse clock; this waits for it to move on).
void createFileAfterPrevious(const std::string& path);

// 2024-01-02 03:04:05.678 UTC.
[[nodiscard]] std::chrono::system_clock::time_point fixedTime();

[[nodiscard]] std::shared_ptr<const LgLogMessage>
message(std::string text, int flag = 1, std::chrono::system_clock::time_point when = fixedTime());

} // namespace logtest
