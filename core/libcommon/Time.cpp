/*
 * Reads the platform clock into a pair of seconds and microseconds, does arithmetic on such pairs
 * and formats them as UTC text. Set and the constructors store what they get without a range
 * check, so microseconds may lie outside 0 to 999999. DateText and StampText both rely on the
 * static ToTm for the calendar conversion and return empty text when it fails.
 */
#include "core/libcommon/Time.h"

#include "platform/foundation/Clock.h"

#include <cstdio>
#include <limits>
#include <ostream>

namespace fwk {

Time::Time() {
    const platform::WallTime now = platform::clock().now();
    seconds_ = now.seconds;
    microseconds_ = now.microseconds;
}

Time::Time(std::int64_t seconds) : seconds_(seconds) {}

Time::Time(const Time& other, std::int64_t seconds)
    : seconds_(other.seconds_ + seconds), microseconds_(other.microseconds_) {}

Time Time::TimeMinus(const Time& other, std::int64_t seconds) {
    Time t(other);
    t.seconds_ -= seconds;
    return t;
}

timeval Time::Get() const {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds_);
    tv.tv_usec = static_cast<suseconds_t>(microseconds_);
    return tv;
}

void Time::Set(std::int64_t seconds, std::int32_t microseconds) {
    seconds_ = seconds;
    microseconds_ = microseconds;
}

std::optional<std::tm> Time::ToTm(bool local) const {
    return ToTm(seconds_, local);
}

std::optional<std::tm> Time::ToTm(std::int64_t seconds, bool local) {
    // Matters where time_t is narrower than 64 bits: the cast below would otherwise yield a
    // different date.
    if (seconds < std::numeric_limits<time_t>::min() ||
        seconds > std::numeric_limits<time_t>::max()) {
        return std::nullopt;
    }
    const auto t = static_cast<time_t>(seconds);
    std::tm out{};
    // The re-entrant forms: the plain ones share one static result between threads.
    const std::tm* ok = local ? ::localtime_r(&t, &out) : ::gmtime_r(&t, &out);
    // The C library returns null when the year does not fit the int in tm_year.
    if (!ok) {
        return std::nullopt;
    }
    return out;
}

std::string Time::DateText() const {
    const std::optional<std::tm> tm = ToTm(seconds_, false);
    if (!tm) {
        return {};
    }
    char text[48] = {};
    // tm_year counts from 1900 and tm_mon from 0.
    std::snprintf(text, sizeof text, "%04d%02d%02d", tm->tm_year + 1900, tm->tm_mon + 1,
                  tm->tm_mday);
    return text;
}

std::string Time::StampText(std::int64_t seconds) {
    const std::optional<std::tm> tm = ToTm(seconds, false);
    if (!tm) {
        return {};
    }
    char text[80] = {};
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm->tm_year + 1900, tm->tm_mon + 1,
                  tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
    return text;
}

Time operator+(const Time& a, const Time& b) {
    // Wide enough that two unnormalised microsecond fields cannot overflow.
    const std::int64_t micros =
        static_cast<std::int64_t>(a.Microseconds()) + static_cast<std::int64_t>(b.Microseconds());
    // 700000 + 600000 gives carry 1 and leaves 300000. A negative sum keeps a negative remainder:
    // -1300000 gives carry -1 and leaves -300000.
    const std::int64_t carry = micros / 1000000;
    Time sum(a.Seconds() + b.Seconds() + carry);
    sum.Set(sum.Seconds(), static_cast<std::int32_t>(micros - carry * 1000000));
    return sum;
}

Time operator-(const Time& a, const Time& b) {
    std::int64_t seconds = a.Seconds() - b.Seconds();
    std::int64_t micros =
        static_cast<std::int64_t>(a.Microseconds()) - static_cast<std::int64_t>(b.Microseconds());
    // The borrow is the shortfall rounded up to whole seconds. For 5 s 200000 minus 3 s 700000,
    // micros is -500000, borrow is 1499999 / 1000000 = 1, and the result is 1 s 500000. A
    // difference above 999999 is left as it is.
    if (micros < 0) {
        // Borrow in one step what a loop of single seconds would.
        const std::int64_t borrow = (-micros + 999999) / 1000000;
        micros += borrow * 1000000;
        seconds -= borrow;
    }
    Time difference(seconds);
    difference.Set(seconds, static_cast<std::int32_t>(micros));
    return difference;
}

std::ostream& operator<<(std::ostream& out, const Time& time) {
    char micros[16] = {};
    // Zero-padded so that 42 microseconds read as .000042 and not as .42.
    std::snprintf(micros, sizeof micros, "%06d", time.Microseconds());
    return out << Time::StampText(time.Seconds()) << '.' << micros;
}

} // namespace fwk
