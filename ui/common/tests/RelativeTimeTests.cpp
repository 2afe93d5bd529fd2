#include "ui/common/RelativeTime.h"

#include "support/dates/DateHelpers.h"
#include "tests/support/FakeClock.h"

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using ui::VXDate::VXformatRelativeTime;

class RelativeTime : public ::testing::Test {
protected:
    // Seconds (with a fraction, in milliseconds) before the fake now; negative is the future.
    QDateTime ago(std::int64_t milliseconds) const {
        return QDateTime::fromMSecsSinceEpoch(
            qvtest::FakeClock::kDefaultStart * 1000 - milliseconds, QTimeZone::utc());
    }

    qvtest::FakeClock clock;
    // English in UTC, so that the date-time texts are known.
    dates::DateHelpers helpers{clock, {"UTC", {"en-US"}, {}, {}}};
};

TEST_F(RelativeTime, Thresholds) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    const Case cases[] = {
        {0, "just now"},
        {1000, "just now"},
        {1999, "just now"}, // truncated to one second
        {-1500, "just now"},
        {2000, "2 seconds ago"},
        {59999, "59 seconds ago"},
        {-30000, "30 seconds ago"}, // the future reads like the past
        {60000, "about a minute ago"},
        {119000, "about a minute ago"},
        {120000, "2 minutes ago"},
        {3599000, "59 minutes ago"},
        {3600000, "about an hour ago"},
        {89 * 60000, "about an hour ago"},
        {90 * 60000, "2 hours ago"},
        {9000000, "3 hours ago"}, // 2.5 hours round up
        {86399000, "24 hours ago"},
        // From a day on, the date helpers' texts; now is Sunday 2001-09-09 01:46:40 UTC.
        {86400000, "Sat 1:46 AM"},
        {-2 * 86400000, "Tue 1:46 AM"},
        {432000000, "Sep 4 1:46 AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VXformatRelativeTime(ago(c.ms), clock, helpers), QString(c.text)) << c.ms;
    }
}

TEST_F(RelativeTime, DatesBeyondThirtyTwoBitsOfSecondsAreClamped) {
    const QDateTime farFuture(QDate(9999, 12, 31), QTime(23, 0), QTimeZone::utc());
    const QDateTime farPast(QDate(1800, 6, 15), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(VXformatRelativeTime(farFuture, clock, helpers), QString("Dec 31 11:00 PM"));
    EXPECT_EQ(VXformatRelativeTime(farPast, clock, helpers), QString("Jun 15 12:00 AM"));
}

TEST_F(RelativeTime, UserInterfaceDateHelpersUseItForRelativeTimes) {
    const auto uiHelpers = ui::VXDate::makeDateHelpers(clock, "UTC");
    const auto toDate = [](const QDateTime& date) {
        return dates::Date(std::chrono::duration<double>(date.toMSecsSinceEpoch() / 1000.0));
    };
    EXPECT_EQ(uiHelpers->formatRelativeTime(toDate(ago(90 * 60000))), "2 hours ago");
    EXPECT_EQ(uiHelpers->formatRelativeTime(toDate(ago(5000))), "5 seconds ago");
}

} // namespace
