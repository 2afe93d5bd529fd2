#pragma once

#include "support/logging/LgAbstractLogger.h"

#include <functional>
#include <memory>
#include <string>

// Passes every message to the system log (syslog), so that the program's messages appear
// beside those of other programs. Levels by flag: error 2 (critical), warning 3 (error),
// information 4 (warning), anything else 5 (notice).
class LgASLLogger final : public LgAbstractLogger {
public:
    // Receives the system log level and the text of one message.
    using Writer = std::function<void(int level, const std::string& text)>;

    // The process's one system-log logger; it opens the connection to the system log (no
    // identity of its own, user facility, no options) and lives until the process ends.
    [[nodiscard]] static std::shared_ptr<LgASLLogger> sharedInstance();

    // A logger that hands its lines to `writer` instead of the system log.
    explicit LgASLLogger(Writer writer);

    void logMessage(const LgLogMessage& message) override;

    [[nodiscard]] static int levelForFlag(int flag) noexcept;

private:
    Writer writer_;
};
