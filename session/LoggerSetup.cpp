#include "session/LoggerSetup.h"

#include "support/logging/LgASLLogger.h"
#include "support/logging/LgFileLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/StartupLoggers.h"

#include "platform/dispatch/SerialQueue.h"

namespace session {

LoggerSetup::~LoggerSetup() {
    remove();
}

void LoggerSetup::add(const std::string& logFolder) {
    if (added_) {
        return;
    }
    added_ = true;
    fileLogger_ = logging::addStartupLoggers(logFolder);
}

void LoggerSetup::remove() {
    if (!added_) {
        return;
    }
    added_ = false;
    if (fileLogger_ == nullptr) {
        // The gate was closed: nothing was added.
        return;
    }
    LgLog::flushLog();
    LgLog::removeLogger(fileLogger_);
    LgLog::removeLogger(LgASLLogger::sharedInstance());
    // The removals are queued: once the logging queue has passed them, the file logger has
    // closed its file on its own queue.
    LgLog::flushLog();
    if (const auto queue = fileLogger_->loggerQueue()) {
        queue->sync([] {});
    }
    fileLogger_.reset();
}

} // namespace session
