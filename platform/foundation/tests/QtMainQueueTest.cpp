/*
 * Checks that tasks posted to the Qt main queue run later, in order and on the main thread,
 * whichever thread posted them. Nothing runs until runEventsUntil turns the event loop, so each
 * test can look at the state before that.
 */
#include "platform/foundation/QtMainQueue.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TaskFailures.h"
#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(QtMainQueueTest, PostedTasksRunLaterInOrder) {
    qvtest::testApplication();
    platform::QtMainQueue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty()) << "post must never run the task inline";
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtMainQueueTest, TaskPostedFromAnotherThreadRunsOnTheMainThread) {
    qvtest::testApplication();
    platform::QtMainQueue queue;
    EXPECT_TRUE(queue.isMainThread());
    // Starts as true so that the check for false also proves that the worker wrote it.
    std::atomic<bool> otherIsMain{true};
    std::atomic<bool> ran{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        otherIsMain = queue.isMainThread();
        queue.post([&] {
            ranOnMain = queue.isMainThread();
            ran = true;
        });
    });
    // Joined before the loop turns, so the task outlives the thread that posted it.
    worker.join();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return ran.load(); }));
    EXPECT_FALSE(otherIsMain.load());
    EXPECT_TRUE(ranOnMain);
}

TEST(QtMainQueueTest, ATaskThatThrowsIsDroppedAndTheLoopGoesOn) {
    qvtest::testApplication();
    platform::QtMainQueue queue;
    bool after = false;
    queue.post([] { throw std::runtime_error("from a task"); });
    queue.post([&] { after = true; });
    // Made after the posts but before the loop turns, which is early enough because post() does
    // not run a task.
    const testsupport::TaskFailures failures;
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return after; }));
    // Reported once, with what was being done.
    ASSERT_EQ(failures.reports().size(), 1U);
    EXPECT_EQ(failures.reports()[0].where, std::string("main queue"));
    EXPECT_EQ(failures.reports()[0].what, "std::runtime_error: from a task");
}

TEST(QtMainQueueTest, BindingMakesItTheMainQueue) {
    qvtest::testApplication();
    platform::QtMainQueue queue;
    platform::bindMainQueue(&queue);
    bool ran = false;
    platform::postToMain([&] { ran = true; });
    const bool finished = qvtest::runEventsUntil([&] { return ran; });
    // Unbound before the result is checked, as the queue is a local and must not stay bound.
    platform::bindMainQueue(nullptr);
    EXPECT_TRUE(finished);
}

} // namespace
