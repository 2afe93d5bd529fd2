#include "platform/foundation/QtTimerService.h"
#include "platform/foundation/tests/TestApp.h"

#include <gtest/gtest.h>

namespace {

using platform::test::runUntil;

TEST(QtTimerServiceTest, RepeatingTimerFiresUntilCancelled) {
    platform::test::testApp();
    platform::QtTimerService service;
    int fired = 0;
    const platform::TimerId id = service.start(1, [&] { ++fired; });
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(runUntil([&] { return fired >= 3; }));
    service.cancel(id);
    const int atCancel = fired;
    // A short-interval sibling shows the loop kept turning while the cancelled one stayed
    // quiet.
    int sibling = 0;
    const platform::TimerId other = service.start(1, [&] { ++sibling; });
    ASSERT_TRUE(runUntil([&] { return sibling >= 3; }));
    service.cancel(other);
    EXPECT_EQ(fired, atCancel);
}

TEST(QtTimerServiceTest, CallbackMayCancelItselfAndStartAnother) {
    platform::test::testApp();
    platform::QtTimerService service;
    int first = 0;
    int second = 0;
    platform::TimerId secondId = 0;
    platform::TimerId firstId = 0;
    firstId = service.start(1, [&] {
        ++first;
        service.cancel(firstId);
        secondId = service.start(1, [&] { ++second; });
    });
    ASSERT_TRUE(runUntil([&] { return second >= 2; }));
    service.cancel(secondId);
    EXPECT_EQ(first, 1);
}

TEST(QtTimerServiceTest, CancellingUnknownIdsIsHarmless) {
    platform::test::testApp();
    platform::QtTimerService service;
    service.cancel(0);
    service.cancel(12345);
    const platform::TimerId id = service.start(1000, [] {});
    service.cancel(id);
    service.cancel(id);
}

TEST(QtTimerServiceTest, DefaultServiceRunsOnTheEventLoop) {
    platform::test::testApp();
    int fired = 0;
    const platform::TimerId id = platform::timers().start(1, [&] { ++fired; });
    ASSERT_TRUE(runUntil([&] { return fired >= 1; }));
    platform::timers().cancel(id);
}

} // namespace
