/*
 * Decides whether messages go to the logging core or to the console, and sends each one there. The
 * verdict is cached in one atomic: the first query fills it if nothing was judged yet, and
 * replacing the probe overwrites it.
 */
#include "support/logging/VxLog.h"

#include "support/logging/ConsoleLog.h"
#include "support/logging/LgLog.h"

#include <cstdarg>

namespace logging {
namespace {

OsVersion platformProbe() {
    return kLoggingFacilitiesVersion;
}

// -1 until first judged.
std::atomic<int> gateOpen{-1};

bool judge(OsVersionProbe probe) {
    const bool open = hasLoggingFacilities((probe != nullptr ? probe : &platformProbe)());
    gateOpen.store(open ? 1 : 0, std::memory_order_relaxed);
    return open;
}

} // namespace

bool hasLoggingFacilities(OsVersion version) noexcept {
    // The minor counts just when the majors are equal: 11.0 passes although 0 is below 7, and 10.6
    // fails.
    if (version.major != kLoggingFacilitiesVersion.major) {
        return version.major > kLoggingFacilitiesVersion.major;
    }
    return version.minor >= kLoggingFacilitiesVersion.minor;
}

void setOsVersionProbe(OsVersionProbe probe) {
    judge(probe);
}

bool loggingCoreEnabled() noexcept {
    const int open = gateOpen.load(std::memory_order_relaxed);
    return open < 0 ? judge(nullptr) : open == 1;
}

void logSite(int level, int flag, const char* file, const char* function, int line,
             const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (loggingCoreEnabled()) {
        LgLog::logv(false, level, flag, 0, file, function, line, std::nullopt, format, args);
    } else {
        consoleLogv(format, args);
    }
    va_end(args);
}

} // namespace logging
