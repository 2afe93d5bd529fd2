#pragma once

#include <memory>
#include <string>

class LgFileLogger;
class LgLogger;

namespace session {

// The logging step of the start-up: the system-log logger and a file logger that rolls every
// 86400 seconds and keeps at most 7 files, when the logging gate is open. Removing takes off
// what adding put on, after every message logged so far is written.
class LoggerSetup final {
public:
    LoggerSetup() = default;
    ~LoggerSetup();
    LoggerSetup(const LoggerSetup&) = delete;
    LoggerSetup& operator=(const LoggerSetup&) = delete;

    // An empty folder selects the application's log folder. Nothing when already added.
    void add(const std::string& logFolder);
    void remove();

    // The file logger while it is added and the gate was open; null otherwise.
    [[nodiscard]] const std::shared_ptr<LgFileLogger>& fileLogger() const { return fileLogger_; }

private:
    bool added_ = false;
    std::shared_ptr<LgFileLogger> fileLogger_;
};

} // namespace session
