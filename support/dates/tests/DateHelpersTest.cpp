/*
 * Runs DateHelpers against a clock that the tests set by hand and zones named in the options, so
 * the results depend neither on the machine's time nor on its zone. Moments are built by utc() and
 * shifted by plus(); midnights are compared as iso() text, which reads well in a failure, while
 * formatted texts are compared literally or by shape. The tables run under SCOPED_TRACE, which
 * names the failing row. The FakeClock has to outlive the helpers made with it, since DateHelpers
 * keeps a reference.
 */
#include "support/dates/DateHelpers.h"
#include "tests/support/FakeClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <ctime>
#include <string>

namespace dates {
namespace {

// The moment of a UTC calendar time.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // timegm reads these fields as UTC, whatever the machine's zone. Years count from 1900 and
    // months from zero, so November 2018 goes in as 118 and 10.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return Date(std::chrono::duration<double>(static_cast<double>(timegm(&fields))));
}

Date plus(Date date, double seconds) {
    return date + std::chrono::duration<double>(seconds);
}

std::string iso(Date date) {
    // The cast drops the fraction, so the texts compare whole seconds.
    const auto seconds = static_cast<std::time_t>(date.time_since_epoch().count());
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

DateHelpers::Options options(const char* zone, std::vector<std::string> languages = {"en-US"}) {
    DateHelpers::Options made;
    made.timeZone = zone;
    made.preferredLanguages = std::move(languages);
    return made;
}

struct MidnightCase {
    const char* name;
    const char* zone;
    Date date;
    Date midnight;
};

TEST(DateHelpersTest, MidnightIsTheStartOfTheLocalDay) {
    // In the first row Sao Paulo is at -03:00, so 02:59Z on the 11th is 23:59 on the 10th, a day
    // that began at 03:00Z. In the repeated hour the offset is already -03:00, but the 16th began
    // at -02:00, hence 02:00Z and not 03:00Z.
    const MidnightCase cases[] = {
        {"ordinary day, late", "America/Sao_Paulo", utc(2018, 7, 11, 2, 59), utc(2018, 7, 10, 3)},
        {"ordinary day, midnight itself", "America/Sao_Paulo", utc(2018, 7, 10, 3),
         utc(2018, 7, 10, 3)},
        // Clocks went from 00:00 to 01:00 on 2018-11-04: that day starts at 01:00 (-02:00).
        {"day whose midnight was skipped", "America/Sao_Paulo", utc(2018, 11, 4, 17),
         utc(2018, 11, 4, 3)},
        {"first moment of that day", "America/Sao_Paulo", utc(2018, 11, 4, 3), utc(2018, 11, 4, 3)},
        {"last minute before the skip", "America/Sao_Paulo", utc(2018, 11, 4, 2, 59),
         utc(2018, 11, 3, 3)},
        {"day after the skip", "America/Sao_Paulo", utc(2018, 11, 5, 2), utc(2018, 11, 5, 2)},
        // Clocks went from 00:00 back to 23:00 on 2019-02-17: 23:30 on the 16th came twice.
        {"repeated hour, second time", "America/Sao_Paulo", utc(2019, 2, 17, 2, 30),
         utc(2019, 2, 16, 2)},
        {"Beirut's skipped midnight", "Asia/Beirut", utc(2018, 3, 25, 9), utc(2018, 3, 24, 22)},
        {"UTC", "UTC", utc(2018, 11, 7, 23, 59, 59), utc(2018, 11, 7)},
    };
    qvtest::FakeClock clock;
    for (const MidnightCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DateHelpers helpers(clock, options(c.zone));
        EXPECT_EQ(iso(helpers.dateAtMidnight(c.date)), iso(c.midnight));
        // A fraction must not push a moment into the next day: 23:59:59.25 in the UTC row still
        // belongs to the 7th.
        EXPECT_EQ(iso(helpers.dateAtMidnight(plus(c.date, 0.25))), iso(c.midnight));
    }
}

TEST(DateHelpersTest, TodayFollowsTheClock) {
    qvtest::FakeClock clock;
    clock.set(static_cast<std::int64_t>(utc(2018, 11, 4, 17).time_since_epoch().count()));
    const DateHelpers helpers(clock, options("America/Sao_Paulo"));
    EXPECT_EQ(iso(helpers.dateWithToday()), iso(utc(2018, 11, 4, 3)));
    // At -02:00 this is 00:30 on the 5th. The same object has to give the new day, so today may
    // not be remembered from the first call.
    clock.set(static_cast<std::int64_t>(utc(2018, 11, 5, 2, 30).time_since_epoch().count()));
    EXPECT_EQ(iso(helpers.dateWithToday()), iso(utc(2018, 11, 5, 2)));
}

struct DistanceCase {
    double seconds; // from now
    std::string text;
};

TEST(DateHelpersTest, DateTimeTextDependsOnTheDistanceFromNow) {
    const Date now = utc(2018, 11, 7, 12); // a Wednesday
    qvtest::FakeClock clock(static_cast<std::int64_t>(now.time_since_epoch().count()));
    DateHelpers helpers(clock, options("UTC"));
    // The rows sit on both sides of the limits of 86400 and 432000 seconds. A distance of 86399.9
    // is still under a day; rounded up to 86400 it would gain a weekday.
    const DistanceCase cases[] = {
        {0, "12:00 PM"},
        {-86399, "12:00 PM"},
        {-86399.9, "12:00 PM"},
        {86399, "11:59 AM"},
        {-86400, "Tue 12:00 PM"},
        {-431999, "Fri 12:00 PM"},
        {-432000, "Nov 2 12:00 PM"},
        {2 * 86400, "Fri 12:00 PM"},
        {432000 + 3600, "Nov 12 1:00 PM"},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(helpers.formatDateTime(plus(now, c.seconds)), c.text);
    }
}

TEST(DateHelpersTest, FarDistancesClampInsteadOfWrapping) {
    const Date now = utc(2018, 11, 7, 12);
    qvtest::FakeClock clock(static_cast<std::int64_t>(now.time_since_epoch().count()));
    DateHelpers helpers(clock, options("UTC"));
    // These distances do not fit a signed 32-bit integer, or only just, as -2147483648 does, whose
    // magnitude no longer fits. 4294967296 is 2^32 and would wrap to 0, giving the bare clock time
    // of "now".
    for (double seconds : {1e10, -1e10, 4294967296.0, -2147483648.0, 2147483648.0}) {
        SCOPED_TRACE(seconds);
        // Only the shape is checked: a month name and a day number, which neither of the two
        // nearer forms has.
        EXPECT_THAT(helpers.formatDateTime(plus(now, seconds)),
                    ::testing::MatchesRegex("[A-Z][a-z][a-z] [0-9]+ [0-9]+:[0-9][0-9] [AP]M"));
    }
}

TEST(DateHelpersTest, TimeIsShownInTheZone) {
    const Date now = utc(2018, 11, 7, 12);
    qvtest::FakeClock clock(static_cast<std::int64_t>(now.time_since_epoch().count()));
    DateHelpers saoPaulo(clock, options("America/Sao_Paulo"));
    // Sao Paulo is on summer time here, at -02:00, so noon UTC is 10:00; Tokyo is at +09:00.
    EXPECT_EQ(saoPaulo.formatTime(now), "10:00 AM");
    DateHelpers tokyo(clock, options("Asia/Tokyo"));
    EXPECT_EQ(tokyo.formatTime(now), "9:00 PM");
}

TEST(DateHelpersTest, TheFirstPreferredLanguageChoosesTheLocale) {
    const Date now = utc(2018, 11, 7, 12);
    qvtest::FakeClock clock(static_cast<std::int64_t>(now.time_since_epoch().count()));
    DateHelpers german(clock, options("UTC", {"de-DE", "en-US"}));
    // The locale changes the names, not the layout: without a localize function the English
    // pattern stays, so the 12-hour clock does too.
    EXPECT_EQ(german.formatDateTime(plus(now, -2 * 86400)), "Mo. 12:00 PM");
    EXPECT_EQ(german.formatDateTime(plus(now, -10 * 86400)), "Okt. 28 12:00 PM");

    // With no preferred language the default locale decides.
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("fr_FR"), status);
    DateHelpers byDefault(clock, options("UTC", {}));
    // The formatters are made on first use, so the text has to be taken while the French default
    // is in place. The default is process-wide and is put back before the comparison, so that
    // later tests do not see it.
    const std::string french = byDefault.formatDateTime(plus(now, -2 * 86400));
    icu::Locale::setDefault(saved, status);
    EXPECT_EQ(french, "lun. 12:00 PM");
}

TEST(DateHelpersTest, PatternsGoThroughTheTranslationTable) {
    const Date now = utc(2018, 11, 7, 15, 5);
    qvtest::FakeClock clock(static_cast<std::int64_t>(now.time_since_epoch().count()));
    DateHelpers::Options made = options("UTC");
    made.localize = [](std::string_view english) {
        if (english == "h:mm a") {
            // Quotes mark literal text in a date pattern; without them the letters of "Uhr" would
            // be read as pattern fields.
            return std::string("HH:mm 'Uhr'");
        }
        return std::string(english);
    };
    DateHelpers helpers(clock, made);
    EXPECT_EQ(helpers.formatTime(now), "15:05 Uhr");
    // The weekday form is looked up under its own key, "EEE h:mm a", so translating "h:mm a"
    // leaves it alone.
    EXPECT_EQ(helpers.formatDateTime(plus(now, -86400)), "Tue 3:05 PM"); // untranslated
}

TEST(DateHelpersTest, RelativeTimeComesFromTheUserInterface) {
    const Date now = utc(2018, 11, 7, 12);
    qvtest::FakeClock clock(static_cast<std::int64_t>(now.time_since_epoch().count()));
    DateHelpers plain(clock, options("UTC"));
    // With no relativeTime function the text is formatDateTime's, here the weekday form for
    // exactly one day.
    EXPECT_EQ(plain.formatRelativeTime(plus(now, -86400)), "Tue 12:00 PM");
    DateHelpers::Options made = options("UTC");
    made.relativeTime = [&](Date date) { return "age " + iso(date); };
    DateHelpers helpers(clock, made);
    EXPECT_EQ(helpers.formatRelativeTime(now), "age 2018-11-07T12:00:00Z");
}

} // namespace
} // namespace dates
