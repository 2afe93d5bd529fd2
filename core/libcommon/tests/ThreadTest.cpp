/*
 * A worker that records whether it ran, and on which thread, is handed to fwk::Thread to check
 * starting, joining and destruction. Its results are read only after Join or after the thread
 * object is gone.
 */
#include "core/libcommon/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class Worker final : public fwk::Runnable {
public:
    void Run() override {
        // Enough stack use that a 4096-byte stack would not survive it.
        volatile char scratch[32 * 1024] = {};
        scratch[sizeof scratch - 1] = 1;
        ran = scratch[sizeof scratch - 1] == 1;
        thread = std::this_thread::get_id();
    }
    std::atomic<bool> ran{false};
    std::thread::id thread;
};

TEST(ThreadTest, RunsTheTargetOnAnotherThread) {
    Worker worker;
    fwk::Thread thread(&worker);
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start()) << "a running thread is not started twice";
    thread.Join();
    EXPECT_TRUE(worker.ran.load());
    // The id is a plain member, not an atomic, so it may be read only after Join, when the worker
    // can no longer write it.
    EXPECT_NE(worker.thread, std::this_thread::get_id());
    thread.Join(); // joined already: harmless
}

TEST(ThreadTest, WithoutTargetNothingStarts) {
    fwk::Thread thread(nullptr);
    EXPECT_FALSE(thread.Start());
    thread.Join();
}

TEST(ThreadTest, DestructionWaitsForTheThread) {
    Worker worker;
    {
        fwk::Thread thread(&worker);
        ASSERT_TRUE(thread.Start());
    }
    EXPECT_TRUE(worker.ran.load());
}

} // namespace
