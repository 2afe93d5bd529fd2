/*
 * Drives osx::Timer without real waiting: the fixture binds a fake clock and a fake timer service,
 * and each test moves time on with advance and counts the calls of OnTimer. The tests fix when a
 * timer fires, what a restart replaces, and what a handler may do to its own timer.
 */
#include "core/libcommon/Timer.h"

#include "core/libcommon/Time.h"

#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimerService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class CountingTimer final : public osx::Timer {
public:
    explicit CountingTimer(int milliseconds = 0) : osx::Timer(milliseconds) {}
    void OnTimer() override {
        ++ticks;
        if (onTick) {
            onTick();
        }
    }
    int ticks = 0;
    std::function<void()> onTick;
};

class TimerTest : public ::testing::Test {
protected:
    // Order matters: the service takes the clock's address, and the bindings refer to both fakes.
    // Destruction runs in reverse, so the bindings end before the fakes they point to.
    qvtest::FakeClock clock;
    qvtest::FakeTimerService timers{&clock};
    qvtest::ScopedClock clockBinding{clock};
    qvtest::ScopedTimers timersBinding{timers};
};

TEST_F(TimerTest, ZeroIntervalInTheConstructorLeavesItStopped) {
    CountingTimer timer(0);
    EXPECT_EQ(timers.activeCount(), 0u);
    timers.advance(10000);
    EXPECT_EQ(timer.ticks, 0);
    timer.Stop(); // stopped already: nothing happens
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(TimerTest, RepeatsEveryIntervalFromOneIntervalAfterTheStart) {
    CountingTimer timer(3000);
    timers.advance(2999);
    EXPECT_EQ(timer.ticks, 0);
    timers.advance(1);
    EXPECT_EQ(timer.ticks, 1);
    // The firings at 6000 and 9000 ms both fall in this step, so one advance can deliver several
    // ticks.
    timers.advance(6000);
    EXPECT_EQ(timer.ticks, 3);
}

TEST_F(TimerTest, RestartReplacesTheInterval) {
    CountingTimer timer(1000);
    timers.advance(500);
    // Restarted at 500 ms, the timer is due at 5500. The next step stops at 5499, well past the
    // 1000 ms at which the old interval would have fired.
    timer.Start(5000);
    EXPECT_EQ(timers.activeCount(), 1u);
    timers.advance(4999);
    EXPECT_EQ(timer.ticks, 0) << "the old 1000 ms timer must be gone";
    timers.advance(1);
    EXPECT_EQ(timer.ticks, 1);
}

TEST_F(TimerTest, StopAndDestructionEndTheTimer) {
    auto timer = std::make_unique<CountingTimer>(100);
    timers.advance(100);
    timer->Stop();
    timers.advance(1000);
    EXPECT_EQ(timer->ticks, 1);
    timer->Start(100);
    timer.reset();
    EXPECT_EQ(timers.activeCount(), 0u);
    // A timer still registered here would call into the destroyed object.
    timers.advance(1000);
}

TEST_F(TimerTest, HandlerMayRestartOrStopItsOwnTimer) {
    CountingTimer timer(1000);
    // The restart happens inside the firing at 1000 ms, so the next ones come at 1250 and 1500;
    // the handler set in between stops the timer at the latter.
    timer.onTick = [&] { timer.Start(250); };
    timers.advance(1000);
    EXPECT_EQ(timer.ticks, 1);
    timers.advance(250);
    EXPECT_EQ(timer.ticks, 2);
    timer.onTick = [&] { timer.Stop(); };
    timers.advance(250);
    timers.advance(1000);
    EXPECT_EQ(timer.ticks, 3);
}

TEST_F(TimerTest, NonPositiveStartFiresAtTheFinestInterval) {
    CountingTimer timer;
    timer.Start(-5);
    // The interval becomes 1 ms, hence three ticks in 3 ms.
    timers.advance(3);
    EXPECT_EQ(timer.ticks, 3);
}

TEST_F(TimerTest, HandlerSeesTheClockAtItsFiringTime) {
    const fwk::Time start;
    CountingTimer timer(1500);
    std::int64_t seenMicros = 0;
    timer.onTick = [&] {
        const fwk::Time now;
        seenMicros = (now - start).Seconds() * 1000000 + (now - start).Microseconds();
    };
    // The clock reads 1500 ms during the call although the advance goes on to 2000. The next
    // firing would be at 3000, so the value seen is not overwritten.
    timers.advance(2000);
    EXPECT_EQ(seenMicros, 1500000);
}

} // namespace
