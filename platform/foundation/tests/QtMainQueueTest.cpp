#include "platform/foundation/QtMainQueue.h"
#include "platform/foundation/tests/TestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::test::runUntil;

TEST(QtMainQueueTest, PostedTasksRunLaterInOrder) {
    platform::test::testApp();
    platform::QtMainQueue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty()) << "post must never run the task inline";
    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtMainQueueTest, TaskPostedFromAnotherThreadRunsOnTheMainThread) {
    platform::test::testApp();
    platform::QtMainQueue queue;
    EXPECT_TRUE(queue.isMainThread());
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
    worker.join();
    ASSERT_TRUE(runUntil([&] { return ran.load(); }));
    EXPECT_FALSE(otherIsMain.load());
    EXPECT_TRUE(ranOnMain);
}

TEST(QtMainQueueTest, ATaskThatThrowsIsDroppedAndTheLoopGoesOn) {
    platform::test::testApp();
    platform::QtMainQueue queue;
    bool after = false;
    queue.post([] { throw std::runtime_error("from a task"); });
    queue.post([&] { after = true; });
    EXPECT_TRUE(runUntil([&] { return after; }));
}

TEST(QtMainQueueTest, BindingMakesItTheMainQueue) {
    platform::test::testApp();
    platform::QtMainQueue queue;
    platform::bindMainQueue(&queue);
    bool ran = false;
    platform::postToMain([&] { ran = true; });
    const bool finished = runUntil([&] { return ran; });
    platform::bindMainQueue(nullptr);
    EXPECT_TRUE(finished);
}

} // namespace
