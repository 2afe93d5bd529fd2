#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Keeps what is posted for the test to run.
class HeldQueue final : public platform::MainQueue {
public:
    void post(std::function<void()> task) override {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    [[nodiscard]] bool isMainThread() const override { return true; }

    std::size_t runAll() {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (const auto& task : tasks) {
            task();
        }
        return tasks.size();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

TEST(MainQueueTest, TasksPostedAfterTheQueueWasUnboundAreDropped) {
    HeldQueue queue;
    platform::bindMainQueue(&queue);
    EXPECT_TRUE(platform::postToMain([] {}));
    platform::bindMainQueue(nullptr);

    // A socket queue still closing at exit reports late: the report goes nowhere, and what
    // it holds is let go.
    auto held = std::make_shared<int>(7);
    bool ran = false;
    bool posted = true;
    std::thread late([&, held]() mutable {
        posted = platform::postToMain([&ran, held] { ran = true; });
        held.reset();
    });
    late.join();
    EXPECT_FALSE(posted);
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(queue.runAll(), 1U);
}

TEST(MainQueueTest, RebindingWhileAnotherThreadPostsLosesNoQueueUnderIt) {
    // A post before anything was ever bound is a program that forgot its loop, which ends the
    // process; this is about rebinding, so a queue has been bound before the poster starts.
    {
        HeldQueue first;
        platform::bindMainQueue(&first);
        platform::bindMainQueue(nullptr);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!stop.load()) {
            if (platform::postToMain([] {})) {
                ++posted;
            }
        }
    });
    int ran = 0;
    for (int round = 0; round < 2000 || posted.load() == 0; ++round) {
        auto queue = std::make_unique<HeldQueue>();
        platform::bindMainQueue(queue.get());
        std::this_thread::yield();
        platform::bindMainQueue(nullptr);
        // Once unbound, no post can still be inside the queue, so it may go.
        ran += static_cast<int>(queue->runAll());
    }
    stop = true;
    poster.join();
    EXPECT_EQ(ran, posted.load());
}

TEST(MainQueueTest, AGuardedTaskThatThrowsIsReportedAndContained) {
    int ran = 0;
    EXPECT_TRUE(platform::runGuarded([&] { ++ran; }, "test"));
    EXPECT_FALSE(platform::runGuarded([] { throw std::runtime_error("boom"); }, "test"));
    EXPECT_FALSE(platform::runGuarded([] { throw 5; }, "test"));
    EXPECT_EQ(ran, 1);
}

} // namespace
