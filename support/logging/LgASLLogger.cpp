/*
 * Turns each message into a level and a text and passes both to a writer function, which for the
 * shared instance is syslog. A formatter, when set, supplies the text in place of the raw message.
 */
#include "support/logging/LgASLLogger.h"

#include "support/logging/LgLogMessage.h"

#include <syslog.h>

#include <optional>
#include <utility>

std::shared_ptr<LgASLLogger> LgASLLogger::sharedInstance() {
    // Initialised once even when threads race here, so openlog has run before this writer's first
    // syslog call.
    static const std::shared_ptr<LgASLLogger> instance = [] {
        openlog(nullptr, 0, LOG_USER);
        // "%s", so that percent signs in the text are written as they are.
        return std::make_shared<LgASLLogger>(
            [](int level, const std::string& text) { syslog(level, "%s", text.c_str()); });
    }();
    return instance;
}

LgASLLogger::LgASLLogger(Writer writer)
    : LgAbstractLogger("logging.core.aslLogger"), writer_(std::move(writer)) {}

int LgASLLogger::levelForFlag(int flag) noexcept {
    // Flags are matched whole, not bit by bit: 3 matches no case and becomes a notice.
    switch (flag) {
    case 1:
        return LOG_CRIT;
    case 2:
        return LOG_ERR;
    case 4:
        return LOG_WARNING;
    default:
        return LOG_NOTICE;
    }
}

void LgASLLogger::logMessage(const LgLogMessage& message) {
    if (!formatter_) {
        writer_(levelForFlag(message.logFlag()), message.logMsg());
        return;
    }
    // A formatter that returns no text suppresses the message.
    if (const std::optional<std::string> text = formatter_->formatLogMessage(message)) {
        writer_(levelForFlag(message.logFlag()), *text);
    }
}
