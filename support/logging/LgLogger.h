#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {
class SerialQueue;
}

class LgLogMessage;
class LgLogger;

// Turns a message into the text that a logger writes.
class LgLogFormatter {
public:
    virtual ~LgLogFormatter() = default;

    // The text to write; nullopt means write nothing.
    [[nodiscard]] virtual std::optional<std::string>
    formatLogMessage(const LgLogMessage& message) const = 0;

    // The same text appended to out (a buffer that a logger reuses from line to line); false,
    // and out as it was, for nothing to write.
    virtual bool appendLogMessage(const LgLogMessage& message, std::string& out) const {
        std::optional<std::string> text = formatLogMessage(message);
        if (!text) {
            return false;
        }
        out += *text;
        return true;
    }

    // Told on the logger's queue when it is attached to or detached from a logger.
    virtual void didAddToLogger(LgLogger& /*logger*/) {}
    virtual void willRemoveFromLogger(LgLogger& /*logger*/) {}
};

// A destination of messages. The logging core calls every operation on the logger's queue.
// The defaults of the optional operations do nothing.
class LgLogger {
public:
    virtual ~LgLogger() = default;

    virtual void logMessage(const LgLogMessage& message) = 0;

    [[nodiscard]] virtual std::shared_ptr<LgLogFormatter> logFormatter() = 0;
    virtual void setLogFormatter(std::shared_ptr<LgLogFormatter> formatter) = 0;

    // Called once on the logger's queue after it was added, and when it is removed.
    virtual void didAddLogger() {}
    virtual void willRemoveLogger() {}

    // Writes out buffered output.
    virtual void flush() {}

    // The queue on which the logger wants to be called; nullptr lets the core make one
    // labelled with loggerName().
    [[nodiscard]] virtual std::shared_ptr<platform::SerialQueue> loggerQueue() { return nullptr; }
    [[nodiscard]] virtual std::string loggerName() const { return {}; }
};
