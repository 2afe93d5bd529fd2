#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

class FixedClock final : public platform::Clock {
public:
    [[nodiscard]] platform::WallTime now() const override { return {42, 7}; }
};

TEST(ClockTest, SystemClockReadsTheWallClock) {
    // std::time reads a coarser clock that may lag a second boundary behind; compare with the
    // same clock the system clock reads.
    const auto wallSeconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = wallSeconds();
    const platform::WallTime now = platform::clock().now();
    const auto after = wallSeconds();
    EXPECT_GE(now.seconds, before);
    EXPECT_LE(now.seconds, after);
    EXPECT_GE(now.microseconds, 0);
    EXPECT_LT(now.microseconds, 1000000);
}

TEST(ClockTest, BoundClockReplacesTheSystemClockUntilUnbound) {
    FixedClock fixed;
    platform::bindClock(&fixed);
    EXPECT_EQ(platform::clock().now().seconds, 42);
    EXPECT_EQ(platform::clock().now().microseconds, 7);
    platform::bindClock(nullptr);
    EXPECT_NE(platform::clock().now().seconds, 42);
}

TEST(LocaleTest, NumericLocaleIsCAfterTheApplicationIsMade) {
    qvtest::testApplication();
    // Make the damage visible where the machine has a comma locale; the reset must hold
    // either way.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        std::setlocale(LC_NUMERIC, "");
    }
    platform::useCNumericLocale();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    char text[32] = {};
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
}

} // namespace
