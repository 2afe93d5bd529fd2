/*
 * Builds the file logger on its own file manager and sets its limits before the core is given the
 * logger. The gate is asked before anything is constructed, so callers must accept a null result.
 */
#include "support/logging/StartupLoggers.h"

#include "support/logging/LgASLLogger.h"
#include "support/logging/LgFileLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogFileManagerDefault.h"
#include "support/logging/VxLog.h"

namespace logging {

namespace {
constexpr double kRollingFrequency = 86400;
constexpr std::uint64_t kMaximumNumberOfLogFiles = 7;
} // namespace

std::shared_ptr<LgFileLogger> addStartupLoggers(const std::string& logsDirectory) {
    if (!loggingCoreEnabled()) {
        return nullptr;
    }
    LgLog::addLogger(LgASLLogger::sharedInstance());
    auto manager = std::make_shared<LgLogFileManagerDefault>(logsDirectory);
    auto fileLogger = std::make_shared<LgFileLogger>(manager);
    // Requested before registration, so that the age limit is in place ahead of the first message
    // from the core.
    fileLogger->setRollingFrequency(kRollingFrequency);
    manager->setMaximumNumberOfLogFiles(kMaximumNumberOfLogFiles);
    LgLog::addLogger(fileLogger);
    return fileLogger;
}

} // namespace logging
