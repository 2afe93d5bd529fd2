/*
 * Pins down what callers may rely on from SerialQueue: submission order, one task at a time,
 * inline nested sync(), and a destructor that drains what is queued. Tasks mostly write to plain,
 * unlocked variables, so the tests depend on the queue itself for exclusion and on sync() for
 * making results visible to the test thread. An empty sync() serves as a barrier after a batch of
 * async() calls. Where timing matters, a first task blocks on a shared future so that everything
 * else is queued before the queue can move on.
 */
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::SerialQueue;

TEST(SerialQueue, RunsTasksInSubmissionOrderOnOneThreadOfItsOwn) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        SerialQueue queue("test.order");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        // Returns only after the 200 tasks queued before it have run.
        queue.sync([] {});
        EXPECT_EQ(queue.label(), "test.order");
    }
    // Stops the test on a wrong size, because the loop below indexes all 200 entries.
    ASSERT_EQ(order.size(), 200U);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
    }
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialQueue, SyncWaitsForEarlierTasksAndForItsOwn) {
    SerialQueue queue;
    std::vector<int> order;
    queue.async([&] { order.push_back(1); });
    queue.sync([&] { order.push_back(2); });
    // No synchronisation besides sync() itself: the vector is read after both ran.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Waiting here would deadlock: the inner task could start only after the outer one ended, and the
// outer one would be waiting for it. Running inline puts 2 between 1 and 3.
TEST(SerialQueue, SyncFromItsOwnTaskRunsInlineInsteadOfWaitingForItself) {
    SerialQueue queue;
    std::vector<int> order;
    queue.sync([&] {
        order.push_back(1);
        queue.sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The exception crosses from the task to the thread that called sync(), and must not stop the
// queue from taking the next task.
TEST(SerialQueue, SyncHandsTheTaskExceptionToTheCaller) {
    SerialQueue queue;
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // The queue still works afterwards.
    bool ran = false;
    queue.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SerialQueue, KnowsWhetherCodeRunsOnIt) {
    SerialQueue a("a");
    SerialQueue b("b");
    EXPECT_FALSE(a.isCurrent());
    EXPECT_EQ(SerialQueue::current(), nullptr);
    a.sync([&] {
        EXPECT_TRUE(a.isCurrent());
        EXPECT_FALSE(b.isCurrent());
        EXPECT_EQ(SerialQueue::current(), &a);
        // While a's task waits in b.sync(), the code inside belongs to b alone: current() names
        // the innermost queue, and a.isCurrent() turns false even though a's task is still
        // unfinished.
        b.sync([&] {
            EXPECT_TRUE(b.isCurrent());
            EXPECT_FALSE(a.isCurrent());
            EXPECT_EQ(SerialQueue::current(), &b);
        });
    });
}

TEST(SerialQueue, QueueSpecificValuesAreSeenOnlyFromTheQueue) {
    // Keys are told apart by address, not by value: both hold 0, yet otherKey finds nothing.
    static const char key = 0;
    static const char otherKey = 0;
    int marker = 7;
    SerialQueue queue;
    queue.setSpecific(&key, &marker);
    // specific() asks a given queue and works from outside it, while currentSpecific() looks at
    // the queue the caller is running on and gives null when there is none.
    EXPECT_EQ(queue.specific(&key), &marker);
    EXPECT_EQ(SerialQueue::currentSpecific(&key), nullptr);
    queue.sync([&] {
        EXPECT_EQ(SerialQueue::currentSpecific(&key), &marker);
        EXPECT_EQ(SerialQueue::currentSpecific(&otherKey), nullptr);
    });
    // Storing null makes the key read as if it had never been set.
    queue.setSpecific(&key, nullptr);
    queue.sync([&] { EXPECT_EQ(SerialQueue::currentSpecific(&key), nullptr); });
}

TEST(SerialQueue, DestructionDrainsTasksIncludingThoseQueuedWhileDraining) {
    std::atomic<int> ran{0};
    std::promise<void> release;
    // A shared future can be copied, so the lambda that holds it stays copyable too.
    auto released = release.get_future().share();
    {
        SerialQueue queue;
        // Holds the queue until release is set, so all 50 tasks are already waiting when the first
        // of them runs.
        queue.async([released] { released.wait(); });
        for (int i = 0; i < 50; ++i) {
            queue.async([&] {
                ++ran;
                // The last of the 50 tasks adds one more from inside the queue, possibly while the
                // destructor is already draining. The destructor has to wait for that one as well,
                // which makes 50 + 1 = 51.
                if (ran == 50) {
                    queue.async([&] { ++ran; });
                }
            });
        }
        release.set_value();
    }
    EXPECT_EQ(ran.load(), 51);
}

TEST(SerialQueue, DestroyedFromItsOwnTaskStillDrainsTheRest) {
    auto queue = std::make_shared<SerialQueue>("self");
    std::promise<void> lastRan;
    auto done = lastRan.get_future();
    std::atomic<bool> currentWasCleared{false};
    std::promise<void> release;
    auto released = release.get_future().share();
    // The shared pointer is moved into a task below, so later submissions need this plain pointer.
    // It may be used only until release is set, since the queue can be destroyed from then on.
    SerialQueue* raw = queue.get();
    // Everything is submitted while the queue is held, so before it can be destroyed.
    raw->async([released] { released.wait(); });
    // The lambda holds the only owner, so reset() runs the queue's destructor on the queue's own
    // thread, where waiting for that thread to finish would never end.
    raw->async([queue = std::move(queue)]() mutable { queue.reset(); });
    raw->async([&] {
        // Tasks left over after the destruction must not be given a pointer to the dead queue, so
        // current() is expected to be null here.
        currentWasCleared = SerialQueue::current() == nullptr;
        lastRan.set_value();
    });
    release.set_value();
    done.wait();
    EXPECT_TRUE(currentWasCleared.load());
}

TEST(SerialQueue, SyncAndAsyncFromManyThreadsNeverOverlap) {
    SerialQueue queue;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> wrongQueue{0};
    int counter = 0; // guarded by the queue alone
    auto task = [&] {
        // The count goes up on entry and down on exit, so any value other than 1 means another
        // task is inside at the same moment.
        if (++running != 1) {
            ++overlaps;
        }
        if (!queue.isCurrent()) {
            ++wrongQueue;
        }
        ++counter;
        --running;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Each thread alternates between the two calls, and odd threads begin with
                // async(), so both kinds of submission compete throughout.
                if ((i + t) % 2 == 0) {
                    queue.sync(task);
                } else {
                    queue.async(task);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The joined threads may have left async() tasks behind; this waits for them before the plain
    // counter is read. All 6 * 300 = 1800 increments must be there, as overlapping ones could be
    // lost.
    queue.sync([] {});
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(wrongQueue.load(), 0);
    EXPECT_EQ(counter, 6 * 300);
    EXPECT_EQ(SerialQueue::current(), nullptr);
}

TEST(SerialQueue, ManyThreadsSubmittingKeepEachThreadsOrder) {
    SerialQueue queue;
    std::mutex mutex;
    // Sized up front so that tasks only append to an inner vector and never change the outer one.
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                queue.async([&, t, i] { seen[static_cast<std::size_t>(t)].push_back(i); });
            }
        });
    }
    for (auto& p : producers) {
        p.join();
    }
    queue.sync([] {});
    // Only the order within one producer is checked; how the four producers interleave is left
    // open.
    for (const auto& perThread : seen) {
        ASSERT_EQ(perThread.size(), 500U);
        for (int i = 0; i < 500; ++i) {
            EXPECT_EQ(perThread[static_cast<std::size_t>(i)], i);
        }
    }
}

} // namespace
