/*
 * Turns points in time into short display texts and finds the midnight that starts a day, in one
 * time zone set at construction. Dates are in seconds and are scaled to ICU's milliseconds at the
 * edges. formatDateTime() measures the distance from the clock's now and picks one of three
 * patterns for format(), which builds each ICU formatter on first use and keeps it. When ICU
 * reports a failure, midnight falls back to the date given and text to an empty string.
 */
#include "support/dates/DateHelpers.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace dates {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFiveDays = 5 * kDay;

UDate toUDate(Date date) {
    return date.time_since_epoch().count() * 1000.0;
}

Date fromUDate(UDate milliseconds) {
    return Date(std::chrono::duration<double>(milliseconds / 1000.0));
}

// Whole seconds between the date and now, toward zero, held within 32 bits as the
// thresholds expect; far dates and nonsense clamp instead of wrapping.
std::int64_t secondsFromNow(Date date, Date now) {
    const double distance = std::trunc((date - now).count());
    if (std::isnan(distance)) {
        // fmin() below would turn NaN into kMax, a far date; 0 makes it count as now.
        return 0;
    }
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(std::fmax(kMin, std::fmin(kMax, distance)));
}

icu::Locale formatterLocale(const std::vector<std::string>& preferred) {
    if (!preferred.empty() && !preferred.front().empty()) {
        icu::Locale locale(preferred.front().c_str());
        if (!locale.isBogus()) {
            return locale;
        }
    }
    return icu::Locale::getDefault();
}

// Indexed by Pattern, so the order must match its values; Formatters sizes its cache from this
// array.
constexpr const char* kPatterns[] = {"h:mm a", "EEE h:mm a", "MMM d h:mm a"};

} // namespace

struct DateHelpers::Formatters {
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::SimpleDateFormat> byPattern[std::size(kPatterns)];
};

Date dateFromWallTime(const platform::WallTime& time) {
    return Date(
        std::chrono::duration<double>(static_cast<double>(time.seconds) + time.microseconds / 1e6));
}

DateHelpers::DateHelpers(const platform::Clock& clock, Options options)
    : clock_(clock), options_(std::move(options)), formatters_(std::make_unique<Formatters>()) {
    // Reads options_, since options has been moved from. An id unknown to ICU gives a zone that
    // behaves as GMT, not null.
    formatters_->zone.reset(
        options_.timeZone.empty()
            ? icu::TimeZone::createDefault()
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(options_.timeZone)));
}

DateHelpers::~DateHelpers() = default;

Date DateHelpers::dateWithToday() const {
    return dateAtMidnight(dateFromWallTime(clock_.now()));
}

Date DateHelpers::dateAtMidnight(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*formatters_->zone, status);
    if (U_FAILURE(status)) {
        return date;
    }
    // A midnight that a daylight-saving change skips gives the first moment after the gap.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // Where clocks go back over midnight, the earlier of the two counts.
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar.setTime(toUDate(date), status);
    const std::int32_t era = calendar.get(UCAL_ERA, status);
    const std::int32_t year = calendar.get(UCAL_YEAR, status);
    const std::int32_t month = calendar.get(UCAL_MONTH, status);
    const std::int32_t day = calendar.get(UCAL_DATE, status);
    calendar.clear();
    // clear() dropped the era too; without it a year BC would be read as AD.
    calendar.set(UCAL_ERA, era);
    calendar.set(year, month, day, 0, 0, 0);
    const UDate midnight = calendar.getTime(status);
    if (U_FAILURE(status)) {
        return date;
    }
    return fromUDate(midnight);
}

std::string DateHelpers::formatTime(Date date) {
    return format(Pattern::Time, date);
}

std::string DateHelpers::formatDateTime(Date date) {
    const std::int64_t distance = secondsFromNow(date, dateFromWallTime(clock_.now()));
    const std::int64_t magnitude = distance < 0 ? -distance : distance;
    // Elapsed time decides, not the calendar day: 10 hours ago shows the time alone even if that
    // was yesterday. 3 days, 259200 s, is under 432000 and adds the weekday; exactly 5 days shows
    // month and day.
    if (magnitude < kDay) {
        return formatTime(date);
    }
    if (magnitude < kFiveDays) {
        return format(Pattern::Weekday, date);
    }
    return format(Pattern::MonthDay, date);
}

std::string DateHelpers::formatRelativeTime(Date date) {
    return options_.relativeTime ? options_.relativeTime(date) : formatDateTime(date);
}

std::string DateHelpers::format(Pattern which, Date date) {
    const char* const pattern = kPatterns[static_cast<std::size_t>(which)];
    std::unique_ptr<icu::SimpleDateFormat>& formatter =
        formatters_->byPattern[static_cast<std::size_t>(which)];
    // The locale and the localize hook are consulted until a pattern's formatter is made; later
    // calls reuse it.
    if (!formatter) {
        const icu::Locale locale = formatterLocale(options_.preferredLanguages);
        const std::string localized = options_.localize ? options_.localize(pattern) : pattern;
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(localized),
                                                            locale, status);
        if (U_FAILURE(status)) {
            // Nothing is cached, so the next call tries again.
            return std::string();
        }
        // Without this the text would follow the default zone instead of the chosen one.
        made->setTimeZone(*formatters_->zone);
        formatter = std::move(made);
    }
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace dates
