#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <optional>
#include <string>
#include <sys/time.h>

namespace fwk {

// A point in time: seconds and microseconds since the Unix epoch, as gettimeofday gives
// them. The operators work on the plain pair; nothing normalises it behind the caller's back.
class Time {
public:
    // Now, from the bound platform clock (the system clock unless a test binds a fake one).
    Time();
    // The given seconds, 0 microseconds.
    explicit Time(std::int64_t seconds);
    // A copy of other plus the given seconds.
    Time(const Time& other, std::int64_t seconds);
    // A copy of other minus the given seconds.
    [[nodiscard]] static Time TimeMinus(const Time& other, std::int64_t seconds);

    [[nodiscard]] timeval Get() const;
    [[nodiscard]] std::int64_t Seconds() const { return seconds_; }
    [[nodiscard]] std::int32_t Microseconds() const { return microseconds_; }
    void Set(std::int64_t seconds, std::int32_t microseconds);

    // Broken-down calendar time of the seconds: local time when local is true, else UTC.
    // Empty when the C library cannot convert the value.
    [[nodiscard]] std::optional<std::tm> ToTm(bool local) const;
    [[nodiscard]] static std::optional<std::tm> ToTm(std::int64_t seconds, bool local);

    // The UTC date as "YYYYMMDD"; empty when the seconds cannot be converted.
    [[nodiscard]] std::string DateText() const;
    // The UTC time as "YYYYMMDDhhmmss"; empty when the seconds cannot be converted.
    [[nodiscard]] static std::string StampText(std::int64_t seconds);

    // Seconds first, then microseconds, both signed.
    friend bool operator==(const Time&, const Time&) = default;
    friend std::strong_ordering operator<=>(const Time&, const Time&) = default;

private:
    std::int64_t seconds_ = 0;
    std::int32_t microseconds_ = 0;
};

// Seconds summed; the microsecond carry (sum / 1000000, toward zero) moves into the seconds.
[[nodiscard]] Time operator+(const Time& a, const Time& b);
// Seconds and microseconds subtracted; a negative microsecond result borrows whole seconds.
[[nodiscard]] Time operator-(const Time& a, const Time& b);

// "YYYYMMDDhhmmss.uuuuuu" in UTC.
std::ostream& operator<<(std::ostream& out, const Time& time);

} // namespace fwk
