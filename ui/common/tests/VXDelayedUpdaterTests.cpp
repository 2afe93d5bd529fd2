/*
 * Drives the delayed updater with a fake timer service, so that delays pass only when a test
 * advances the clock. A request starts a delay, a further request restarts it, and the update runs
 * when it ends. Suspending, withdrawing the request or freeing the updater stops the timer. The
 * tests compare the fake times of the updates and the number of timers still active.
 */
#include "ui/common/VXDelayedUpdater.h"

#include "tests/support/FakeTimerService.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ui::VXDelayedUpdater;

// Records the fake time of each update.
class DelayedUpdater : public ::testing::Test {
protected:
    // The update writes to the fixture, so the updater must not outlive it. The tests keep it in a
    // local variable, which is destroyed before the fixture.
    std::unique_ptr<VXDelayedUpdater> make(double delaySeconds) {
        return std::make_unique<VXDelayedUpdater>([this] { updates.push_back(timers.elapsedMs()); },
                                                  delaySeconds, timers);
    }

    qvtest::FakeTimerService timers;
    std::vector<std::int64_t> updates;
};

TEST_F(DelayedUpdater, BurstOfRequestsGivesOneUpdateAfterTheLast) {
    auto updater = make(0.25);
    // Requests come at 0, 50, up to 450 ms, each within the 250 ms delay of the one before. The
    // clock stands at 500 ms after the loop, and the update is due at 450 + 250 = 700.
    for (int i = 0; i < 10; ++i) {
        updater->setNeedsUpdate(true);
        timers.advance(50);
    }
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(timers.activeCount(), 1U);
    timers.advance(1000);
    // The last request came at 450 ms.
    EXPECT_EQ(updates, (std::vector<std::int64_t>{700}));
    EXPECT_FALSE(updater->needsUpdate());
    EXPECT_EQ(updater->timer(), 0U);
    EXPECT_EQ(timers.activeCount(), 0U);
}

TEST_F(DelayedUpdater, WithdrawnRequestGivesNoUpdate) {
    auto updater = make(0.2);
    updater->setNeedsUpdate(true);
    timers.advance(100);
    updater->setNeedsUpdate(false);
    timers.advance(1000);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(timers.activeCount(), 0U);
}

TEST_F(DelayedUpdater, SuspensionHoldsTheUpdateUntilResumed) {
    auto updater = make(0.1);
    updater->setSuspended(true);
    updater->setNeedsUpdate(true);
    timers.advance(1000);
    EXPECT_TRUE(updates.empty());
    EXPECT_TRUE(updater->needsUpdate());

    // Resuming with a request held runs the update inside this call, at 1000 ms, and does not
    // start a new 100 ms delay.
    updater->setSuspended(false);
    EXPECT_EQ(updates, (std::vector<std::int64_t>{1000}));

    // Resuming without a request updates nothing.
    updater->setSuspended(true);
    updater->setSuspended(false);
    timers.advance(1000);
    EXPECT_EQ(updates.size(), 1U);
}

TEST_F(DelayedUpdater, SuspendingStopsAPendingDelayButKeepsTheRequest) {
    auto updater = make(0.25);
    updater->setNeedsUpdate(true);
    timers.advance(100);
    updater->setSuspended(true);
    timers.advance(1000);
    EXPECT_TRUE(updates.empty());
    updater->setSuspended(false);
    // 100 ms before the suspension and 1000 ms during it give 1100: the rest of the old delay is
    // not waited out.
    EXPECT_EQ(updates, (std::vector<std::int64_t>{1100}));
}

// 0 marks an update, 1 and 2 the callbacks. A request without a callback argument keeps the stored
// one, which gives the second 0, 1. Passing another callback replaces it, and passing nullptr
// removes it, so the last update stands alone.
TEST_F(DelayedUpdater, CallbackRunsAfterEveryUpdateUntilReplaced) {
    std::vector<int> order;
    VXDelayedUpdater updater([&] { order.push_back(0); }, 0.1, timers);
    updater.setNeedsUpdate(true, [&] { order.push_back(1); });
    timers.advance(100);
    updater.setNeedsUpdate(true);
    timers.advance(100);
    updater.setNeedsUpdate(true, [&] { order.push_back(2); });
    timers.advance(100);
    updater.setNeedsUpdate(true, nullptr);
    timers.advance(100);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 1, 0, 2, 0}));
}

TEST_F(DelayedUpdater, FreeingTheUpdaterCancelsThePendingUpdate) {
    auto updater = make(0.1);
    updater->setNeedsUpdate(true);
    updater.reset();
    EXPECT_EQ(timers.activeCount(), 0U);
    timers.advance(1000);
    EXPECT_TRUE(updates.empty());
}

TEST_F(DelayedUpdater, UpdateMayFreeItsUpdaterAndRequestAgain) {
    // Declared before it is filled, because the update refers to this variable in order to use and
    // free its own updater.
    std::unique_ptr<VXDelayedUpdater> updater;
    int calls = 0;
    bool callbackRan = false;
    updater = std::make_unique<VXDelayedUpdater>(
        [&] {
            if (++calls == 1) {
                // An update that asks for another one is served after the delay.
                updater->setNeedsUpdate(true);
            } else {
                updater.reset();
            }
        },
        0.1, timers);
    updater->setNeedsUpdate(true, [&] { callbackRan = true; });
    timers.advance(100);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(callbackRan);
    // Cleared so that the second round shows whether the callback runs again. The update at 200 ms
    // frees the updater, and the callback stored in it must then be skipped.
    callbackRan = false;
    timers.advance(100);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(updater, nullptr);
    EXPECT_FALSE(callbackRan);
    EXPECT_EQ(timers.activeCount(), 0U);
}

} // namespace
