/*
 * Checks fwk::Time as a pair of seconds and microseconds: where the current time comes from, how
 * pairs compare, add and subtract, and how they turn into text or calendar fields. Only the first
 * test needs a clock, and it binds a fake one; the others build their values through At, so they
 * do not depend on when they run.
 */
#include "core/libcommon/Time.h"

#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

fwk::Time At(std::int64_t seconds, std::int32_t micros) {
    fwk::Time t(seconds);
    t.Set(seconds, micros);
    return t;
}

TEST(TimeTest, NowComesFromTheBoundClock) {
    qvtest::FakeClock clock(1234, 5678);
    // The binding must exist before the default constructor below runs, since that is where the
    // clock is read.
    qvtest::ScopedClock binding(clock);
    const fwk::Time now;
    EXPECT_EQ(now.Seconds(), 1234);
    EXPECT_EQ(now.Microseconds(), 5678);
    const timeval tv = now.Get();
    EXPECT_EQ(tv.tv_sec, 1234);
    EXPECT_EQ(tv.tv_usec, 5678);
}

TEST(TimeTest, ConstructorsAndOffsets) {
    const fwk::Time base = At(100, 42);
    EXPECT_EQ(fwk::Time(7), At(7, 0));
    EXPECT_EQ(fwk::Time(base, 30), At(130, 42));
    EXPECT_EQ(fwk::Time::TimeMinus(base, 30), At(70, 42));
}

TEST(TimeTest, ComparisonsOrderBySecondsThenMicroseconds) {
    EXPECT_LT(At(5, 999999), At(6, 0));
    EXPECT_LT(At(5, 1), At(5, 2));
    EXPECT_GT(At(6, 0), At(5, 999999));
    EXPECT_LE(At(5, 1), At(5, 1));
    EXPECT_GE(At(5, 1), At(5, 1));
    EXPECT_EQ(At(5, 1), At(5, 1));
    EXPECT_NE(At(5, 1), At(5, 2));
    EXPECT_LT(At(-1, 0), At(0, 0));
}

TEST(TimeTest, SumAndDifferenceCarryMicroseconds) {
    struct Case {
        fwk::Time a, b, sum, difference;
    };
    // In the first row 600000 + 500000 gives 1100000 microseconds, which carries one second: 4 s
    // and 100000. Its difference borrows one: 1 - 2 - 1 + 1 seconds would be wrong by one without
    // the borrow's own 1000000, so -0.9 s is held as -1 s plus 100000, microseconds never
    // negative.
    const Case cases[] = {
        {At(1, 600000), At(2, 500000), At(4, 100000), At(-1, 100000)},
        {At(5, 100000), At(3, 900000), At(9, 0), At(1, 200000)},
        {At(3, 0), At(1, 0), At(4, 0), At(2, 0)},
        {At(0, 999999), At(0, 1), At(1, 0), At(0, 999998)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a + c.b, c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(c.a - c.b, c.difference) << c.a << " - " << c.b;
    }
    // Unnormalised pairs: the borrow repeats until the microseconds are not negative.
    EXPECT_EQ(At(10, 0) - At(0, 2500000), At(7, 500000));
}

TEST(TimeTest, TextFormsAreUtc) {
    const fwk::Time t = At(1700000000, 5); // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(t.DateText(), "20231114");
    EXPECT_EQ(fwk::Time::StampText(1700000000), "20231114221320");
    EXPECT_EQ(fwk::Time::StampText(0), "19700101000000");

    std::ostringstream epoch;
    // The microseconds are padded to six digits; unpadded, 5 would read as half a second.
    epoch << At(0, 5);
    EXPECT_EQ(epoch.str(), "19700101000000.000005");
    std::ostringstream later;
    later << At(1700000000, 123456);
    EXPECT_EQ(later.str(), "20231114221320.123456");
}

TEST(TimeTest, ToTmGivesUtcOrLocalFields) {
    // One day plus 3661 seconds is 01:01:01 on 2 January 1970. tm_year counts from 1900 and tm_mon
    // from 0, hence 70 and 0.
    const auto utc = fwk::Time::ToTm(86400 + 3661, false);
    ASSERT_TRUE(utc.has_value());
    EXPECT_EQ(utc->tm_year, 70);
    EXPECT_EQ(utc->tm_mon, 0);
    EXPECT_EQ(utc->tm_mday, 2);
    EXPECT_EQ(utc->tm_hour, 1);
    EXPECT_EQ(utc->tm_min, 1);
    EXPECT_EQ(utc->tm_sec, 1);
    // Local time differs by the zone's offset only: minutes and seconds agree for whole-
    // and half-hour zones, and the member form reads the same as the static one.
    const auto local = At(86400 + 3661, 0).ToTm(true);
    ASSERT_TRUE(local.has_value());
    const auto localStatic = fwk::Time::ToTm(86400 + 3661, true);
    ASSERT_TRUE(localStatic.has_value());
    EXPECT_EQ(local->tm_hour, localStatic->tm_hour);
    EXPECT_EQ(local->tm_sec, 1);
}

TEST(TimeTest, UnconvertibleSecondsGiveEmptyTexts) {
    // The year this many seconds would reach does not fit the int in tm_year, so the conversion
    // has no answer to give.
    const std::int64_t huge = INT64_MAX;
    EXPECT_FALSE(fwk::Time::ToTm(huge, false).has_value());
    EXPECT_EQ(fwk::Time(huge).DateText(), "");
    EXPECT_EQ(fwk::Time::StampText(huge), "");
}

} // namespace
