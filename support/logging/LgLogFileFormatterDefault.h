#pragma once

#include "support/logging/LgLogger.h"

#include <chrono>
#include <functional>
#include <string>

// Puts the message's time before its text: "yyyy/MM/dd HH:mm:ss:SSS", two blanks, the text.
class LgLogFileFormatterDefault final : public LgLogFormatter {
public:
    using DateFormatter = std::function<std::string(std::chrono::system_clock::time_point)>;

    LgLogFileFormatterDefault();
    // Used unchanged; an empty one selects the default (formatDate).
    explicit LgLogFileFormatterDefault(DateFormatter dateFormatter);

    [[nodiscard]] std::optional<std::string>
    formatLogMessage(const LgLogMessage& message) const override;
    bool appendLogMessage(const LgLogMessage& message, std::string& out) const override;

    // The default date format, in the local time zone. The text of each second is made once
    // and reused for every line of that second.
    [[nodiscard]] static std::string formatDate(std::chrono::system_clock::time_point when);

private:
    // Empty for the default, which writes into the line without a text of its own.
    DateFormatter dateFormatter_;
};
