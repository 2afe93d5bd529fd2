/*
 * Words the distance between a date and the clock's present, and builds date helpers that use the
 * same wording. Below a day the thresholds here choose the text; from a day on the helpers'
 * formatDateTime does. The two sides refer to each other: the helpers hold a callback into
 * VXformatRelativeTime, which gets those same helpers through a shared slot filled once they
 * exist.
 */
#include "ui/common/RelativeTime.h"

#include "support/dates/DateHelpers.h"
#include "support/dates/PreferredLanguages.h"
#include "ui/common/LocalizedStrings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

namespace ui::VXDate {

namespace {

constexpr std::int64_t kDay = 86400;

dates::Date ToDate(const QDateTime& date) {
    // Dividing by 1000.0 keeps the milliseconds as a fraction: 1500 ms becomes 1.5 seconds.
    return dates::Date(
        std::chrono::duration<double>(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0));
}

QDateTime ToDateTime(dates::Date date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), QTimeZone::utc());
}

// Whole seconds from now, toward zero, kept within 32 bits so that the magnitude of any
// date, however far away, is a day or more and never overflows.
std::int64_t SecondsFromNow(const QDateTime& date, const platform::Clock& clock) {
    const platform::WallTime now = clock.now();
    const std::int64_t nowMs = now.seconds * 1000 + now.microseconds / 1000;
    // Integer division drops the fraction on either side of now, so a date 1999 ms away, past or
    // future, counts as 1 second and reads "just now".
    const std::int64_t seconds = (date.toMSecsSinceEpoch() - nowMs) / 1000;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    // The lower bound is -kLimit and not the 32-bit minimum, so the magnitude taken by the caller
    // also fits in 32 bits.
    return std::clamp(seconds, -kLimit, kLimit);
}

} // namespace

QString VXformatRelativeTime(const QDateTime& date, const platform::Clock& clock,
                             dates::DateHelpers& dateHelpers) {
    const std::int64_t seconds = SecondsFromNow(date, clock);
    // The sign is dropped here, so a date 90 seconds ahead also reads "about a minute ago".
    const std::int64_t age = seconds < 0 ? -seconds : seconds;
    if (age <= 1) {
        return LocalizedString("relative time - just now", "just now");
    }
    if (age < 60) {
        return FormatLocalizedInt(
            LocalizedString("relative time - x seconds ago", "%d seconds ago"), age);
    }
    if (age < 120) {
        return LocalizedString("relative time - a minute ago", "about a minute ago");
    }
    // Minutes are cut, not rounded: 179 seconds gives 2 and 3599 gives 59.
    if (age < 3600) {
        return FormatLocalizedInt(
            LocalizedString("relative time - x minutes ago", "%d minutes ago"), age / 60);
    }
    // This limit matches the rounding below: at 5400 seconds (5400 + 1800) / 3600 is 2, so the
    // plural text never shows 1 hour. At the other end 86399 seconds gives 24.
    if (age < 5400) {
        return LocalizedString("relative time - an hour ago", "about an hour ago");
    }
    if (age < kDay) {
        return FormatLocalizedInt(LocalizedString("relative time - x hours ago", "%d hours ago"),
                                  (age + 1800) / 3600);
    }
    return QString::fromStdString(dateHelpers.formatDateTime(ToDate(date)));
}

std::unique_ptr<dates::DateHelpers> makeDateHelpers(const platform::Clock& clock,
                                                    std::string timeZone) {
    dates::DateHelpers::Options options;
    options.timeZone = std::move(timeZone);
    options.preferredLanguages = dates::PreferredLanguages();
    options.localize = [](std::string_view pattern) {
        // A string_view need not end in a zero byte, so the pattern is copied into a string before
        // c_str() is taken.
        const std::string key(pattern);
        return LocalizedString(key.c_str()).toStdString();
    };
    // The helpers hand their relative times back to the user interface, which falls back on
    // their date-time text; the pointer is set before anyone can ask.
    auto holder = std::make_shared<dates::DateHelpers*>(nullptr);
    // The callback shares ownership of the slot but not of the helpers inside it, so there is no
    // ownership cycle. The clock is captured by reference and must outlive the helpers.
    options.relativeTime = [holder, &clock](dates::Date date) {
        return VXformatRelativeTime(ToDateTime(date), clock, **holder).toStdString();
    };
    // The options are moved away with the callback in them; the local holder still reaches the
    // same slot, which is how it can be filled afterwards.
    auto helpers = std::make_unique<dates::DateHelpers>(clock, std::move(options));
    *holder = helpers.get();
    return helpers;
}

} // namespace ui::VXDate
