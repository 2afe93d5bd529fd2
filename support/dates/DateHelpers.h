#pragma once

#include "platform/foundation/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dates {

// A moment as seconds since 1970 with a fraction, like the dates the user interface keeps.
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

[[nodiscard]] Date dateFromWallTime(const platform::WallTime& time);

// Days at midnight and the short clock and date-time texts of the lists and group windows.
// Patterns are UTS #35 date patterns. Main thread only: the formatters are made on first use
// and kept.
class DateHelpers final {
public:
    struct Options {
        // An IANA zone id such as "Europe/Berlin"; empty means the system's zone.
        std::string timeZone;
        // Language ids, most preferred first (PreferredLanguages.h); the first one chooses the
        // formatters' locale, and with none the default locale does.
        std::vector<std::string> preferredLanguages;
        // Gives a pattern's translation, the English pattern being the key; unchanged without.
        std::function<std::string(std::string_view)> localize;
        // The user interface's age text of a date; formatRelativeTime returns it.
        std::function<std::string(Date)> relativeTime;
    };

    DateHelpers(const platform::Clock& clock, Options options);
    ~DateHelpers();
    DateHelpers(const DateHelpers&) = delete;
    DateHelpers& operator=(const DateHelpers&) = delete;

    // The start of today in the zone.
    [[nodiscard]] Date dateWithToday() const;

    // The start of the date's day in the zone: midnight, or the first moment of the day where
    // a daylight-saving change skips midnight.
    [[nodiscard]] Date dateAtMidnight(Date date) const;

    // "h:mm a": a clock time such as "3:05 PM".
    [[nodiscard]] std::string formatTime(Date date);

    // By the distance from now, past or future alike: under a day the clock time, under five
    // days "EEE h:mm a" (weekday and time), else "MMM d h:mm a" (month, day and time).
    [[nodiscard]] std::string formatDateTime(Date date);

    // The relative-time text of the options; formatDateTime's text while none is given.
    [[nodiscard]] std::string formatRelativeTime(Date date);

private:
    enum class Pattern { Time, Weekday, MonthDay };
    std::string format(Pattern pattern, Date date);

    // The zone and the formatters, kept out of sight of the library's users.
    struct Formatters;

    const platform::Clock& clock_;
    Options options_;
    std::unique_ptr<Formatters> formatters_;
};

} // namespace dates
