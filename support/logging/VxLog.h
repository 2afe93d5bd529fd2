#pragma once

// The one logging macro of the program, and the two process-wide values it reads: the
// "loglevel" mask and the gate that chooses between the logging core and the console.

#include <atomic>

namespace logging {

// Log flags; a site passes exactly one.
inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogInfo = 4;
inline constexpr int kLogVerbose = 8;

namespace detail {
// Read on every log call from every thread; the data store writes it on the main thread.
inline std::atomic<int> logLevelMask{kLogError};
} // namespace detail

// The "loglevel" mask: a message is emitted when its flag bit is set here. Defaults to 1
// (errors only) until the data store passes the stored setting.
[[nodiscard]] inline int logLevel() noexcept {
    return detail::logLevelMask.load(std::memory_order_relaxed);
}

// Called by the data store whenever the "loglevel" setting changes (and once at start).
inline void setLogLevel(int level) noexcept {
    detail::logLevelMask.store(level, std::memory_order_relaxed);
}

// A system version as the gate judges it; 0 in a field means the probe could not tell.
struct OsVersion {
    float major = 0.0F;
    float minor = 0.0F;
};

// The version from which a platform has every facility that the logging library needs.
inline constexpr OsVersion kLoggingFacilitiesVersion{10.0F, 7.0F};

// Major and minor compared as a pair (so 11.0 is later than 10.7); a failed probe (0) fails.
[[nodiscard]] bool hasLoggingFacilities(OsVersion version) noexcept;

using OsVersionProbe = OsVersion (*)();

// Replaces the probe that the gate asks and judges the gate again at once; nullptr restores
// the platform's own probe. Our platform layer has all the facilities (syslog, log files,
// its own queues), so the platform's probe reports kLoggingFacilitiesVersion and the gate is
// open. The probe is asked here only, never on a log call.
void setOsVersionProbe(OsVersionProbe probe);

// True when messages go through the logging core (and the start-up adds its loggers);
// false when they go to the console (standard error).
[[nodiscard]] bool loggingCoreEnabled() noexcept;

// What VX_LOG calls once it knows the message is wanted: the logging core synchronously when
// the gate is open, the console otherwise.
void logSite(int level, int flag, const char* file, const char* function, int line,
             const char* format, ...) __attribute__((format(printf, 6, 7)));

} // namespace logging

// VX_LOG(flag, "format", args...): logs "<full signature>(<line>): <message>" when the flag's
// bit is set in the "loglevel" mask; costs one atomic load when it is not. The format must be
// a string literal; logging waits until every logger has written the message.
#define VX_LOG(flag, format, ...)                                                                  \
    do {                                                                                           \
        const int vxLogLevel_ = ::logging::logLevel();                                             \
        if ((vxLogLevel_ & (flag)) != 0) {                                                         \
            ::logging::logSite(vxLogLevel_, (flag), __FILE__, __func__, __LINE__,                  \
                               "%s(%d): " format, __PRETTY_FUNCTION__,                             \
                               __LINE__ __VA_OPT__(, ) __VA_ARGS__);                               \
        }                                                                                          \
    } while (false)
