/*
 * Checks the semaphore's unit count and the group's waiting and notification, using real threads
 * and queues. Where a task must still be unfinished at a check, it blocks on a promise that the
 * test fulfils later, so the result does not hang on timing. Zero timeouts ask for the current
 * state without sleeping.
 */
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::Group;
using platform::Semaphore;
using platform::SerialQueue;

TEST(Semaphore, CountsUnitsAndTimesOutWhenNoneIsFree) {
    Semaphore semaphore(2);
    semaphore.wait();
    EXPECT_TRUE(semaphore.waitFor(0ns));
    // Both units are taken by now (2 - 1 - 1 = 0). A wait that times out takes nothing, so the
    // single signal() below pays for exactly one more success.
    EXPECT_FALSE(semaphore.waitFor(1ms));
    semaphore.signal();
    EXPECT_TRUE(semaphore.waitFor(0ns));
    EXPECT_FALSE(semaphore.waitFor(0ns));
}

TEST(Semaphore, SignalFromAnotherThreadWakesTheWaiter) {
    Semaphore semaphore(0);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.wait();
        woke = true;
    });
    // This may come before the waiter blocks; the unit is then already counted and wait() returns
    // without sleeping.
    semaphore.signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(Group, WaitsForEveryTaskOnSeveralQueues) {
    SerialQueue a;
    SerialQueue b;
    Group group;
    std::promise<void> release;
    // Shared, so that the task can hold its own copy of the future.
    auto released = release.get_future().share();
    std::atomic<int> finished{0};
    group.async(a, [&, released] {
        released.wait();
        ++finished;
    });
    group.async(b, [&] { ++finished; });
    EXPECT_FALSE(group.waitFor(5ms)); // a's task cannot finish before the release
    release.set_value();
    group.wait();
    EXPECT_EQ(finished.load(), 2);
    EXPECT_TRUE(group.waitFor(0ns));
}

TEST(Group, EnterAndLeaveByHand) {
    Group group;
    EXPECT_TRUE(group.waitFor(0ns));
    group.enter();
    group.enter();
    // Two enters and one leave still keep the group occupied (2 - 1 = 1).
    group.leave();
    EXPECT_FALSE(group.waitFor(0ns));
    group.leave();
    EXPECT_TRUE(group.waitFor(0ns));
}

TEST(Group, NotifyRunsOnTheQueueOnceTheLastTaskLeaves) {
    SerialQueue worker;
    SerialQueue target("target");
    Group group;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::vector<int> order; // touched on worker, then on target after the group emptied
    group.async(worker, [&, released] {
        released.wait();
        order.push_back(1);
    });
    std::promise<bool> notified;
    // Registered while the worker's task is still held, so the group cannot have emptied yet.
    group.notify(target, [&] {
        order.push_back(2);
        notified.set_value(target.isCurrent());
    });
    release.set_value();
    EXPECT_TRUE(notified.get_future().get());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Group, NotifyOnAnEmptyGroupRunsAtOnce) {
    SerialQueue target;
    Group group;
    std::promise<void> notified;
    group.notify(target, [&] { notified.set_value(); });
    notified.get_future().wait();
}

} // namespace
