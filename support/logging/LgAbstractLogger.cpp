/*
 * Gives each logger a serial queue of its own and carries settings to it by way of the global
 * logging queue. Reads block through both queues, while writes are queued on one and then the
 * other, so a change takes its turn behind messages already queued. A tag on the logger's queue
 * tells the code whether it is already running there.
 */
#include "support/logging/LgAbstractLogger.h"

#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgLog.h"

#include <cassert>
#include <utility>

namespace {
// The value of this key on a logger's queue is the logger itself.
const char kLoggerKey = 0;
} // namespace

LgAbstractLogger::LgAbstractLogger(std::string loggerName)
    : name_(std::move(loggerName)), queue_(std::make_shared<platform::SerialQueue>(name_)) {
    // The key's address identifies the entry; its value of 0 plays no part.
    queue_->setSpecific(&kLoggerKey, this);
}

LgAbstractLogger::~LgAbstractLogger() = default;

std::shared_ptr<platform::SerialQueue> LgAbstractLogger::loggerQueue() {
    return queue_;
}

std::string LgAbstractLogger::loggerName() const {
    return name_;
}

bool LgAbstractLogger::isOnGlobalLoggingQueue() const {
    return LgLog::loggingQueue().isCurrent();
}

bool LgAbstractLogger::isOnInternalLoggerQueue() const {
    // Comparing with this matters: on another logger's queue the key yields that other logger.
    return platform::SerialQueue::currentSpecific(&kLoggerKey) == this;
}

void LgAbstractLogger::readSetting(const std::function<void()>& read) {
    // A blocking read from either queue would wait for the very queue it is running on.
    assert(!isOnGlobalLoggingQueue() && "Core architecture requirement failure");
    assert(!isOnInternalLoggerQueue() && "MUST access ivar directly, NOT via self.* syntax.");
    // Through the logging queue, so that a read never falls between the loggers' handling of
    // one message.
    LgLog::loggingQueue().sync([&] { queue_->sync(read); });
}

void LgAbstractLogger::writeSetting(std::function<void()> write) {
    assert(!isOnGlobalLoggingQueue() && "Core architecture requirement failure");
    assert(!isOnInternalLoggerQueue() && "MUST access ivar directly, NOT via self.* syntax.");
    // The shared pointer keeps the logger alive through both hops, so a write may capture a bare
    // this.
    LgLog::loggingQueue().async([self = shared_from_this(), write = std::move(write)]() mutable {
        self->queue_->async([self, write = std::move(write)] { write(); });
    });
}

void LgAbstractLogger::changeSetting(std::function<void()> write) {
    // Already in turn with this logger's messages, so the change takes effect before the call
    // returns.
    if (isOnInternalLoggerQueue()) {
        write();
        return;
    }
    assert(!isOnGlobalLoggingQueue() && "Core architecture requirement failure");
    LgLog::loggingQueue().async([self = shared_from_this(), write = std::move(write)]() mutable {
        self->queue_->async([self, write = std::move(write)] { write(); });
    });
}

std::shared_ptr<LgLogFormatter> LgAbstractLogger::logFormatter() {
    std::shared_ptr<LgLogFormatter> result;
    // Capturing the local by reference is sound because readSetting returns only after the read
    // has run.
    readSetting([&] { result = formatter_; });
    return result;
}

void LgAbstractLogger::setLogFormatter(std::shared_ptr<LgLogFormatter> formatter) {
    writeSetting([this, formatter = std::move(formatter)] {
        // Setting the same formatter again triggers neither callback.
        if (formatter == formatter_) {
            return;
        }
        // The old formatter is told while it is still in place, the new one once it is stored;
        // either may be null.
        if (formatter_) {
            formatter_->willRemoveFromLogger(*this);
        }
        formatter_ = formatter;
        if (formatter_) {
            formatter_->didAddToLogger(*this);
        }
    });
}
