/*
 * Checks that work put off to the next turn runs later and in order, and that a delayed call fires
 * once, can be replaced, dies with its object and may schedule itself again. The first test runs
 * the real event loop. The fixture's tests bind a fake timer service and move its clock by hand.
 */
#include "platform/appkit/NextTurn.h"
#include "platform/appkit/tests/AppkitTestApp.h"

#include "tests/support/Bindings.h"
#include "tests/support/FakeTimerService.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(NextTurnTest, RunsAfterTheCurrentEventInPostingOrder) {
    appkittest::app();
    std::vector<int> ran;
    platform::appkit::performOnNextTurn([&] { ran.push_back(1); });
    platform::appkit::performOnNextTurn([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(appkittest::runUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

class DelayedCallTest : public ::testing::Test {
protected:
    qvtest::FakeTimerService timers_;
    // Declared after the timers it refers to, so that it is destroyed before them.
    qvtest::ScopedTimers bind_{timers_};
};

TEST_F(DelayedCallTest, CallsOnceAfterTheDelay) {
    platform::appkit::DelayedCall call;
    int calls = 0;
    call.schedule(500, [&] { ++calls; });
    timers_.advance(499);
    EXPECT_EQ(calls, 0);
    timers_.advance(1);
    EXPECT_EQ(calls, 1);
    timers_.advance(5000);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(call.pending());
    EXPECT_EQ(timers_.activeCount(), 0U);
}

TEST_F(DelayedCallTest, SchedulingAgainReplacesTheWaitingCall) {
    platform::appkit::DelayedCall call;
    std::vector<int> ran;
    call.schedule(500, [&] { ran.push_back(1); });
    timers_.advance(300);
    call.schedule(500, [&] { ran.push_back(2); });
    // The clock now stands at 600: the first call was due at 500, the second is due at 300 + 500 =
    // 800.
    timers_.advance(300);
    EXPECT_TRUE(ran.empty());
    timers_.advance(200);
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST_F(DelayedCallTest, GoingCancelsAndACallMayScheduleItself) {
    int calls = 0;
    {
        platform::appkit::DelayedCall call;
        call.schedule(100, [&] { ++calls; });
    }
    timers_.advance(1000);
    EXPECT_EQ(calls, 0);

    platform::appkit::DelayedCall again;
    std::function<void()> tick = [&] {
        // The first two runs schedule another; the third brings the count to 3 and stops.
        if (++calls < 3) {
            again.schedule(100, tick);
        }
    };
    again.schedule(100, tick);
    timers_.advance(1000);
    EXPECT_EQ(calls, 3);
}

} // namespace
