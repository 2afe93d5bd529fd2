#include "support/logging/LgLogFileFormatterDefault.h"

#include "support/logging/LgLogMessage.h"

#include <cstdio>
#include <ctime>
#include <utility>

LgLogFileFormatterDefault::LgLogFileFormatterDefault() : dateFormatter_(&formatDate) {}

LgLogFileFormatterDefault::LgLogFileFormatterDefault(DateFormatter dateFormatter)
    : dateFormatter_(dateFormatter ? std::move(dateFormatter) : DateFormatter(&formatDate)) {}

std::optional<std::string>
LgLogFileFormatterDefault::formatLogMessage(const LgLogMessage& message) const {
    std::string text = dateFormatter_(message.timestamp());
    text += "  ";
    text += message.logMsg();
    return text;
}

std::string LgLogFileFormatterDefault::formatDate(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Floor, so that times before the epoch keep a non-negative millisecond field.
    const auto wholeSeconds = floor<seconds>(when);
    const auto millis = duration_cast<milliseconds>(when - wholeSeconds).count();
    const std::time_t seconds = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d:%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}
