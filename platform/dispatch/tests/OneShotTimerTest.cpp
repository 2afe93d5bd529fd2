/*
 * Exercises one-shot timers against a clock that the test advances by hand, then the system clock
 * in real time. A due handler passes from the clock to the serial queue before it runs, so the
 * fixture's tests drain the queue before they read the counter. Cancellation is tried at several
 * stages: before the deadline, once the handler is queued, and from an earlier task of the same
 * queue.
 */
#include "platform/dispatch/OneShotTimer.h"
#include "platform/dispatch/ManualDispatchClock.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

namespace {

using namespace std::chrono_literals;
using platform::DispatchClock;
using platform::ManualDispatchClock;
using platform::OneShotTimer;
using platform::SerialQueue;

class OneShotTimerTest : public ::testing::Test {
protected:
    // Waits until every task queued so far has run.
    void drain() {
        // Call this from the test's thread: inside a task of the queue, sync() would run inline
        // and wait for nothing.
        queue.sync([] {});
    }

    ManualDispatchClock clock;
    SerialQueue queue{"timers"};
    // Atomic because the handler may run on the queue's thread while the test reads from its own.
    std::atomic<int> fired{0};
    std::atomic<bool> firedOnQueue{false};

    std::function<void()> handler() {
        return [this] {
            ++fired;
            firedOnQueue = queue.isCurrent();
        };
    }
};

TEST_F(OneShotTimerTest, FiresOnceOnItsQueueWhenTheClockReachesTheDeadline) {
    OneShotTimer timer(queue, clock, clock.now() + 10s, handler());
    clock.advance(9s);
    drain();
    EXPECT_EQ(fired.load(), 0);
    // 9s + 1s lands exactly on the 10s deadline: reaching it is enough, the clock need not pass
    // it.
    clock.advance(1s);
    drain();
    EXPECT_EQ(fired.load(), 1);
    EXPECT_TRUE(firedOnQueue.load());
    // The count must stay at 1 however far the clock moves on, and the clock must hold no entry
    // afterwards.
    clock.advance(100s);
    drain();
    EXPECT_EQ(fired.load(), 1);
    EXPECT_EQ(clock.pendingCount(), 0U);
}

TEST_F(OneShotTimerTest, DeadlineInThePastFiresAtOnce) {
    OneShotTimer timer(queue, clock, clock.now() - 1s, handler());
    drain();
    EXPECT_EQ(fired.load(), 1);
}

TEST_F(OneShotTimerTest, CancelledOrDestroyedTimersNeverFire) {
    {
        OneShotTimer cancelled(queue, clock, clock.now() + 5s, handler());
        cancelled.cancel();
        std::optional<OneShotTimer> destroyed;
        destroyed.emplace(queue, clock, clock.now() + 5s, handler());
        destroyed.reset();
        // Checked before the clock moves: cancel() and the destructor both have to take the entry
        // out of the clock, not merely silence the handler.
        EXPECT_EQ(clock.pendingCount(), 0U);
        clock.advance(10s);
        drain();
    }
    EXPECT_EQ(fired.load(), 0);
}

TEST_F(OneShotTimerTest, CancelAfterTheClockFiredButBeforeTheQueueRanTheHandler) {
    std::promise<void> release;
    auto released = release.get_future().share();
    queue.async([released] { released.wait(); }); // hold the queue
    OneShotTimer timer(queue, clock, clock.now() + 1s, handler());
    clock.advance(1s); // the handler is now queued behind the held task
    timer.cancel();
    // Released only after cancel() has returned, so the handler waiting in the queue cannot start
    // before the timer is cancelled.
    release.set_value();
    drain();
    EXPECT_EQ(fired.load(), 0);
}

TEST_F(OneShotTimerTest, CancelOnItsOwnQueueFromAnEarlierTask) {
    std::optional<OneShotTimer> timer;
    timer.emplace(queue, clock, clock.now() + 1s, handler());
    std::promise<void> release;
    auto released = release.get_future().share();
    queue.async([&, released] {
        released.wait();
        timer->cancel();
    });
    clock.advance(2s); // queued after the cancelling task
    release.set_value();
    drain();
    EXPECT_EQ(fired.load(), 0);
}

TEST(SystemDispatchClock, FiresInDeadlineOrderAndHonoursCancel) {
    DispatchClock& clock = platform::systemDispatchClock();
    // Hold the clock's thread inside a callback while the next ones are scheduled.
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    const auto holder = clock.schedule(clock.now(), [&entered, released] {
        entered.set_value();
        released.wait();
    });
    // Until the holder has started, the clock's thread would be free to run the next entries as
    // soon as they are scheduled, before the cancel below.
    entered.get_future().wait();
    std::atomic<int> cancelledRan{0};
    std::promise<int> laterFired;
    const auto cancelled = clock.schedule(clock.now() - 1s, [&] { ++cancelledRan; });
    const auto later = clock.schedule(clock.now(), [&] { laterFired.set_value(cancelledRan); });
    clock.cancel(cancelled);
    release.set_value();
    // Had the earlier callback not been cancelled it would have run before the later one.
    EXPECT_EQ(laterFired.get_future().get(), 0);
    clock.cancel(holder); // already fired: ignored
    clock.cancel(later);
}

TEST(SystemDispatchClock, PastDeadlineFiresPromptly) {
    SerialQueue queue;
    std::promise<void> fired;
    OneShotTimer timer(queue, platform::systemDispatchClock(),
                       platform::systemDispatchClock().now() - 1h, [&] { fired.set_value(); });
    // Waits without a limit, so a timer that never fires shows up as a hang and not as a failed
    // expectation.
    fired.get_future().wait();
}

} // namespace
