/*
 * Builds one console line from two parts, a time, process and thread prefix in a stack buffer and
 * the formatted message in a string, and hands both to standard error together. The variadic form
 * only forwards its arguments to the va_list form.
 */
#include "support/logging/ConsoleLog.h"

#include "support/logging/LogFormat.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace logging {

void consoleLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    consoleLogv(format, args);
    va_end(args);
}

void consoleLogv(const char* format, va_list args) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // What is left after the whole seconds: 12.345 s since the epoch leaves 345.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now.time_since_epoch() - std::chrono::seconds(seconds))
                            .count();
    std::tm local{};
    localtime_r(&seconds, &local);

    char prefix[160];
    // snprintf returns the length it wanted, not what fitted, so the length is clamped below: a
    // wanted 200 becomes 159, leaving out the terminating null.
    const int prefixLength = std::snprintf(
        prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s[%d:%lx] ",
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
        local.tm_sec, static_cast<int>(millis), program_invocation_short_name,
        static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)));

    std::string text = formatLogText(format, args);
    if (text.empty() || text.back() != '\n') {
        text.push_back('\n');
    }

    // One gathered write, so that lines of concurrent writers stay whole.
    iovec pieces[2] = {
        {prefix, std::min(prefixLength > 0 ? static_cast<std::size_t>(prefixLength) : 0U,
                          sizeof prefix - 1)},
        {text.data(), text.size()},
    };
    // Only an interrupted call is repeated; after any other error the line is given up.
    while (writev(STDERR_FILENO, pieces, 2) < 0 && errno == EINTR) {
    }
}

} // namespace logging
