/*
 * Checks that posted work waits for a pump, runs in posting order and runs on the pumping thread,
 * whichever thread posted it.
 */
#include "tests/support/PumpableMainQueue.h"

#include "tests/support/Bindings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(PumpableMainQueueTest, RunsNothingUntilPumpedThenEverythingInOrder) {
    qvtest::PumpableMainQueue queue;
    std::vector<int> ran;
    queue.post([&] {
        ran.push_back(1);
        // Posted while the pump is running, this lands behind the second task and still belongs to
        // the same pump, which therefore counts 3.
        queue.post([&] { ran.push_back(3); });
    });
    queue.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.pending(), 2u);
    EXPECT_EQ(queue.pump(), 3);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.pump(), 0);
}

TEST(PumpableMainQueueTest, PostsFromOtherThreadsRunOnThePumpingThread) {
    qvtest::PumpableMainQueue queue;
    qvtest::ScopedMainQueue binding(queue);
    // Both flags start at the value that fails the test, so a task that never ran cannot pass.
    std::atomic<bool> workerIsMain{true};
    bool ranOnMain = false;
    std::atomic<int> ran{0};
    std::thread worker([&] {
        workerIsMain = platform::mainQueue().isMainThread();
        platform::postToMain([&] {
            ranOnMain = queue.isMainThread();
            ++ran;
        });
    });
    EXPECT_TRUE(queue.pumpUntil([&] { return ran.load() == 1; }));
    worker.join();
    EXPECT_FALSE(workerIsMain.load());
    EXPECT_TRUE(ranOnMain);
}

} // namespace
