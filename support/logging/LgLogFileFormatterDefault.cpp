#include "support/logging/LgLogFileFormatterDefault.h"

#include "support/logging/LgLogMessage.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

namespace {

// Lines of one second share their date and time of day: that text is made once per second
// (per thread, as loggers may run on any thread), and only the milliseconds per line.
struct SecondText {
    std::time_t second = std::numeric_limits<std::time_t>::min();
    char text[32] = {};
    std::size_t size = 0;
};

void appendDate(std::string& out, std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    thread_local SecondText cache;
    // Floor, so that times before the epoch keep a non-negative millisecond field.
    const auto wholeSeconds = floor<seconds>(when);
    const auto millis = static_cast<int>(duration_cast<milliseconds>(when - wholeSeconds).count());
    const std::time_t second = system_clock::to_time_t(wholeSeconds);
    if (second != cache.second) {
        std::tm local{};
        localtime_r(&second, &local);
        const int size = std::snprintf(
            cache.text, sizeof cache.text, "%04d/%02d/%02d %02d:%02d:%02d:", local.tm_year + 1900,
            local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        cache.size = size > 0 ? static_cast<std::size_t>(size) : 0;
        cache.second = second;
    }
    out.append(cache.text, cache.size);
    const char digits[3] = {static_cast<char>('0' + millis / 100),
                            static_cast<char>('0' + millis / 10 % 10),
                            static_cast<char>('0' + millis % 10)};
    out.append(digits, 3);
}

} // namespace

LgLogFileFormatterDefault::LgLogFileFormatterDefault() = default;

LgLogFileFormatterDefault::LgLogFileFormatterDefault(DateFormatter dateFormatter)
    : dateFormatter_(std::move(dateFormatter)) {}

std::optional<std::string>
LgLogFileFormatterDefault::formatLogMessage(const LgLogMessage& message) const {
    std::string text;
    // Room for the line feed that the file logger adds, too.
    text.reserve(32 + message.logMsg().size());
    appendLogMessage(message, text);
    return text;
}

bool LgLogFileFormatterDefault::appendLogMessage(const LgLogMessage& message,
                                                 std::string& out) const {
    if (dateFormatter_) {
        out += dateFormatter_(message.timestamp());
    } else {
        appendDate(out, message.timestamp());
    }
    out += "  ";
    out += message.logMsg();
    return true;
}

std::string LgLogFileFormatterDefault::formatDate(std::chrono::system_clock::time_point when) {
    std::string text;
    appendDate(text, when);
    return text;
}
