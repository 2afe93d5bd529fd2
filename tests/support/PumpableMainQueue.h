#pragma once

#include "platform/dispatch/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qvtest {

// A main queue that runs nothing until the test pumps it. Tasks may be posted from any
// thread; the thread that made the queue is its main thread.
class PumpableMainQueue final : public platform::MainQueue {
public:
    void post(std::function<void()> task) override;
    [[nodiscard]] bool isMainThread() const override;

    // Runs queued tasks on the calling thread, including tasks they post, until the queue is
    // empty; returns how many ran.
    int pump();

    // Pumps, waiting for posts from other threads, until done() holds or the limit passes;
    // returns done(). The limit only keeps a broken test from hanging.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

    [[nodiscard]] std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    const std::thread::id main_ = std::this_thread::get_id();
};

} // namespace qvtest
