/*
 * Checks calendar functions that turn a moment into date parts, a start of day or a text, and a
 * text back into a date. The moments are mostly built in UTC and read in a named time zone, so a
 * function that ignored its zone argument would give another day. The zone tests first assert that
 * the system knows the zone, since an invalid one would make the later comparisons meaningless.
 */
#include "ui/common/VXDate.h"

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace ui::VXDate;

QDateTime Utc(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// 02:00 UTC on 1 January is 21:00 on 31 December in New York (UTC-5) and 11:00 on 1 January in
// Tokyo (UTC+9), so day, month and year all differ between the zones.
TEST(VXDate, PartsAreReadInTheTimeZone) {
    const QDateTime moment = Utc(2020, 1, 1, 2);
    const QTimeZone newYork("America/New_York");
    const QTimeZone tokyo("Asia/Tokyo");
    ASSERT_TRUE(newYork.isValid());
    ASSERT_TRUE(tokyo.isValid());
    EXPECT_EQ(day(moment, newYork), 31);
    EXPECT_EQ(month(moment, newYork), 12);
    EXPECT_EQ(year(moment, newYork), 2019);
    EXPECT_EQ(day(moment, tokyo), 1);
    EXPECT_EQ(month(moment, tokyo), 1);
    EXPECT_EQ(year(moment, tokyo), 2020);
}

TEST(VXDate, MidnightIsTheLocalStartOfTheDay) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // 23:59 local on 2021-03-10 is 22:59 UTC; its day began at 23:00 UTC the day before.
    EXPECT_EQ(actualDateAtMidnight(Utc(2021, 3, 10, 22, 59), berlin), Utc(2021, 3, 9, 23));
    // Just past local midnight belongs to the new day.
    EXPECT_EQ(actualDateAtMidnight(Utc(2021, 3, 10, 23, 1), berlin), Utc(2021, 3, 10, 23));
}

TEST(VXDate, MidnightOnADaySkippingMidnightIsWhenTheDayBegins) {
    // On 2018-11-04 the clocks of Sao Paulo went from 00:00 straight to 01:00 (-02:00).
    const QTimeZone saoPaulo("America/Sao_Paulo");
    ASSERT_TRUE(saoPaulo.isValid());
    // 14:00 UTC is noon at -02:00, the offset after the change.
    const QDateTime noon = Utc(2018, 11, 4, 14);
    const QDateTime start = actualDateAtMidnight(noon, saoPaulo);
    // The day begins at 03:00 UTC, the instant at which 00:00 at -03:00 became 01:00 at -02:00.
    // The local time is therefore 01:00, although the date is still the requested one.
    EXPECT_EQ(start, Utc(2018, 11, 4, 3));
    EXPECT_EQ(start.toTimeZone(saoPaulo).date(), QDate(2018, 11, 4));
    EXPECT_EQ(start.toTimeZone(saoPaulo).time(), QTime(1, 0));
}

TEST(VXDate, DateStyles) {
    const QDateTime date = Utc(1952, 4, 12, 15, 30);
    const QTimeZone utc = QTimeZone::utc();
    // QString's == treats null and empty alike, so this requires an empty text without saying
    // which of the two it is.
    EXPECT_EQ(stringWithDateStyle(date, DateStyle::None, utc, "en_US"), QString());
    EXPECT_EQ(stringWithDateStyle(date, DateStyle::Short, utc, "en_US"), QString("4/12/52"));
    EXPECT_EQ(stringWithDateStyle(date, DateStyle::Medium, utc, "en_US"), QString("Apr 12, 1952"));
    EXPECT_EQ(stringWithDateStyle(date, DateStyle::Long, utc, "en_US"), QString("April 12, 1952"));
    EXPECT_EQ(stringWithDateStyle(date, DateStyle::Full, utc, "en_US"),
              QString("Saturday, April 12, 1952"));
    // The date is the zone's: late on the 12th in UTC is the 13th in Tokyo.
    EXPECT_EQ(stringWithDateStyle(Utc(1952, 4, 12, 20), DateStyle::Medium, QTimeZone("Asia/Tokyo"),
                                  "en_US"),
              QString("Apr 13, 1952"));
    EXPECT_EQ(stringWithDateStyle(date, DateStyle::Long, utc, "de_DE"), QString("12. April 1952"));
}

TEST(VXDate, ATextInTheStyleIsReadBackStrictly) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char* text;
        std::optional<QDate> date;
    };
    // Blanks around the text are accepted, but text after the date is not. A day missing from the
    // calendar is refused rather than carried into the next month, and the year 203 is taken as
    // written, with no century added.
    const Case cases[] = {
        {"Jun 22, 1985", QDate(1985, 6, 22)},
        {"  Feb 29, 2000 ", QDate(2000, 2, 29)},
        {"Jun 15, 203", QDate(203, 6, 15)},
        {"Feb 30, 2000", std::nullopt},
        {"Feb 29, 2001", std::nullopt},
        {"Jun 22, 1985 and more", std::nullopt},
        {"22.06.1985", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(dateFromStringWithDateStyle(QString::fromUtf8(row.text), DateStyle::Medium,
                                              berlin, "en_US"),
                  row.date);
    }
    // What the style writes, it reads: in a zone where midnight has its own date too.
    const QDate born(1990, 3, 25);
    const QString written = stringWithDateStyle(QDateTime(born, QTime(12, 0), berlin),
                                                DateStyle::Medium, berlin, "de_DE");
    EXPECT_EQ(dateFromStringWithDateStyle(written, DateStyle::Medium, berlin, "de_DE"), born);
}

} // namespace
