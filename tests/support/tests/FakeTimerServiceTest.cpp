/*
 * Checks that the fake timers repeat, fire in order of due time and carry a bound clock along.
 * Time moves only inside advance, which returns the number of callbacks it ran, so the counts and
 * stamps can be exact.
 */
#include "tests/support/FakeTimerService.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FakeTimerServiceTest, FiresInTimeOrderAndMovesTheClock) {
    qvtest::FakeClock clock(100, 0);
    qvtest::FakeTimerService timers(&clock);
    std::vector<std::string> log;
    const auto stamp = [&](const char* name) {
        const platform::WallTime now = clock.now();
        log.push_back(std::string(name) + "@" +
                      std::to_string(now.seconds * 1000 + now.microseconds / 1000));
    };
    (void)timers.start(300, [&] { stamp("slow"); });
    (void)timers.start(200, [&] { stamp("fast"); });
    // The 200 ms timer fires at 200, 400 and 600, the 300 ms timer at 300 and 600, which makes
    // five. Both are due at 600, where the one started first is expected first. The clock starts
    // at 100 s, hence 100 * 1000 + 200 = 100200.
    EXPECT_EQ(timers.advance(600), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"fast@100200", "slow@100300", "fast@100400",
                                             "slow@100600", "fast@100600"}));
    EXPECT_EQ(clock.now().seconds, 100);
    EXPECT_EQ(clock.now().microseconds, 600000);
    EXPECT_EQ(timers.elapsedMs(), 600);
}

TEST(FakeTimerServiceTest, CallbacksMayCancelAndStartTimers) {
    qvtest::FakeTimerService timers;
    int a = 0;
    int b = 0;
    int c = 0;
    platform::TimerId idA = 0;
    platform::TimerId idB = 0;
    // The ids are captured by reference, because start returns them only after the callback has
    // been made.
    idA = timers.start(10, [&] {
        ++a;
        timers.cancel(idA);
        timers.cancel(idB);
        (void)timers.start(5, [&] { ++c; });
    });
    idB = timers.start(10, [&] { ++b; });
    EXPECT_EQ(timers.intervalOf(idB), 10u);
    timers.advance(20);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "cancelled by an earlier callback at the same moment";
    EXPECT_EQ(c, 2) << "started at 10 ms, fires at 15 and 20";
    EXPECT_FALSE(timers.isActive(idA));
    EXPECT_EQ(timers.activeCount(), 1u);
    // A cancelled timer's id reports an interval of 0.
    EXPECT_EQ(timers.intervalOf(idA), 0u);
}

TEST(FakeTimerServiceTest, ZeroIntervalIsOneMillisecond) {
    qvtest::FakeTimerService timers;
    int fired = 0;
    (void)timers.start(0, [&] { ++fired; });
    EXPECT_EQ(timers.advance(5), 5);
    EXPECT_EQ(fired, 5);
}

} // namespace
