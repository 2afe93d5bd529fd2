#pragma once

#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgTTYColorTable.h"
#include "support/logging/LgTTYLoggerColorProfile.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Writes each message as one line to standard error: local time, process name, process and
// thread number, text; optionally coloured by flag and context or by tag. Colours and the
// switch live on the logger's queue; changes from outside pass through the logging queue.
class LgTTYLogger final : public LgAbstractLogger {
public:
    // The process's terminal logger: colour mode from the environment, writing to stderr.
    [[nodiscard]] static std::shared_ptr<LgTTYLogger> sharedInstance();

    // A logger in the given colour mode writing to the file descriptor (not owned).
    LgTTYLogger(LgTTYColorMode mode, int fd);

    // TERM set and containing "color" (any case): a colour terminal, with the 256-colour
    // palette when it also contains "256"; TERM unset and "XcodeColors" equal to "YES": the
    // debugger console's notation; otherwise none. Either argument may be null.
    [[nodiscard]] static LgTTYColorMode colorModeForEnvironment(const char* term,
                                                                const char* debuggerColors);

    // Not from the logging queue nor from the logger's own queue (programming errors).
    [[nodiscard]] bool colorsEnabled();
    // Loads the default profiles (errors and warnings) when no profile by flag exists yet.
    void setColorsEnabled(bool enabled);

    // The colour setters and clearers run at once on the logger's own queue and are queued
    // through the logging queue from elsewhere (never from the logging queue itself).
    void setForegroundColor(const std::optional<LgColor>& foreground,
                            const std::optional<LgColor>& background, int flag, int context = 0);
    void setForegroundColorForTag(const std::optional<LgColor>& foreground,
                                  const std::optional<LgColor>& background, std::string tag);
    void clearColorsForFlag(int flag, int context = 0);
    void clearColorsForTag(std::string tag);
    void clearColorsForAllFlags();
    void clearColorsForAllTags();
    void clearAllColors();

    void logMessage(const LgLogMessage& message) override;

    [[nodiscard]] LgTTYColorMode colorMode() const noexcept { return mode_; }

private:
    void loadDefaultProfiles();
    [[nodiscard]] const LgTTYLoggerColorProfile* profileFor(const LgLogMessage& message) const;

    const LgTTYColorMode mode_;
    const int fd_;
    const std::string appName_;
    const std::string processID_;

    // Only on the logger's queue.
    bool colorsEnabled_ = false;
    std::vector<LgTTYLoggerColorProfile> colorProfilesArray_;
    std::unordered_map<std::string, LgTTYLoggerColorProfile> colorProfilesDict_;
};
