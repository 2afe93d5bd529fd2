#pragma once

#include "support/logging/LgLogger.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class SerialQueue;
}

// Base of the loggers: owns the logger's serial queue and its formatter, and offers the
// pattern by which a setting that must not change in the middle of a message is read and
// written from outside: through the logging queue, then the logger's queue. Loggers are
// always owned by a std::shared_ptr (writes keep the logger alive until they have run).
class LgAbstractLogger : public LgLogger, public std::enable_shared_from_this<LgAbstractLogger> {
public:
    // The name labels the logger's queue.
    explicit LgAbstractLogger(std::string loggerName);
    ~LgAbstractLogger() override;

    LgAbstractLogger(const LgAbstractLogger&) = delete;
    LgAbstractLogger& operator=(const LgAbstractLogger&) = delete;

    void logMessage(const LgLogMessage& /*message*/) override {}

    // Not from the logging queue nor from this logger's queue (programming errors).
    [[nodiscard]] std::shared_ptr<LgLogFormatter> logFormatter() override;
    void setLogFormatter(std::shared_ptr<LgLogFormatter> formatter) override;

    [[nodiscard]] std::shared_ptr<platform::SerialQueue> loggerQueue() override;
    [[nodiscard]] std::string loggerName() const override;

    [[nodiscard]] bool isOnGlobalLoggingQueue() const;
    [[nodiscard]] bool isOnInternalLoggerQueue() const;

protected:
    // Runs `read` on the logger's queue, passing through the logging queue, and waits.
    void readSetting(const std::function<void()>& read);

    // Queues `write` through the logging queue to the logger's queue and returns at once.
    void writeSetting(std::function<void()> write);

    // Like writeSetting, but runs `write` at once when called on the logger's own queue.
    void changeSetting(std::function<void()> write);

    // Read directly by subclasses inside logMessage(), which runs on the logger's queue.
    std::shared_ptr<LgLogFormatter> formatter_;

private:
    const std::string name_;
    const std::shared_ptr<platform::SerialQueue> queue_;
};
