#pragma once

#include "support/logging/LgAbstractLogger.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class DispatchClock;
class OneShotTimer;
class SerialQueue;
} // namespace platform

class LgLogFileInfo;
class LgLogFileManager;

// Writes every message as one line to the log file in use, and rolls over to a new file when
// that one reaches its size limit (1 MiB by default) or its age limit (24 hours by default).
// After a restart it goes on appending to the newest log file while that is within both
// limits. All of its work runs on its own queue; the clock measures the files' ages and drives
// the age timer, and must outlive the logger. Construct it with std::make_shared.
class LgFileLogger final : public LgAbstractLogger {
public:
    static constexpr std::uint64_t kDefaultMaximumFileSize = 1024 * 1024;
    static constexpr double kDefaultRollingFrequency = 60 * 60 * 24;

    // The default manager in the default folder, on the system clock.
    LgFileLogger();
    explicit LgFileLogger(std::shared_ptr<LgLogFileManager> logFileManager);
    LgFileLogger(std::shared_ptr<LgLogFileManager> logFileManager, platform::DispatchClock& clock);

    // Flushes and closes the open file without marking it archived.
    ~LgFileLogger() override;

    // Settings: reads wait, writes are queued through the logging queue. Not from the logging
    // queue nor from the logger's own queue (programming errors).
    [[nodiscard]] std::uint64_t maximumFileSize();
    // 0 means no size limit. Rolls at once when the file in use is already too large.
    void setMaximumFileSize(std::uint64_t bytes);
    [[nodiscard]] double rollingFrequency();
    // Seconds; 0 or less means no age limit. Rolls at once when the file in use is too old,
    // otherwise re-arms the age timer for the new limit.
    void setRollingFrequency(double seconds);

    [[nodiscard]] const std::shared_ptr<LgLogFileManager>& logFileManager() const noexcept {
        return logFileManager_;
    }

    // Closes the file in use and archives it; the next message starts a new file. Runs at
    // once on the logger's queue, and is queued through the logging queue from elsewhere.
    void rollLogFile();

    void logMessage(const LgLogMessage& message) override;
    void willRemoveLogger() override;

private:
    LgLogFileInfo* currentLogFileInfo();
    int currentLogFileHandle();
    [[nodiscard]] double currentLogFileAge() const;
    void maybeRollLogFileDueToSize();
    void maybeRollLogFileDueToAge();
    void scheduleTimerToRollLogFileDueToAge();
    void rollLogFileNow();
    void closeFile();

    const std::shared_ptr<LgLogFileManager> logFileManager_;
    platform::DispatchClock& clock_;

    // Only on the logger's queue.
    std::unique_ptr<LgLogFileInfo> currentLogFileInfo_;
    std::chrono::system_clock::time_point currentLogFileCreated_;
    int currentLogFileHandle_ = -1;
    std::uint64_t currentFilePosition_ = 0;
    // The line being written, kept for the next one up to kKeptLineCapacity bytes.
    std::string line_;
    static constexpr std::size_t kKeptLineCapacity = 4096;
    std::unique_ptr<platform::OneShotTimer> rollingTimer_;
    // Writes rolled files through to the disk and closes them; made at the first roll.
    std::unique_ptr<platform::SerialQueue> syncQueue_;
    std::uint64_t maximumFileSize_ = kDefaultMaximumFileSize;
    double rollingFrequency_ = kDefaultRollingFrequency;
};
