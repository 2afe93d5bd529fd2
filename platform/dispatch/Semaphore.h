#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A counting semaphore: wait() takes one unit, blocking while there is none; signal() gives one
// back and wakes one waiter.
class Semaphore final {
public:
    explicit Semaphore(long count = 0) noexcept;

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void wait();

    // False when no unit became free within the timeout; nothing is taken then.
    [[nodiscard]] bool waitFor(std::chrono::nanoseconds timeout);

    void signal();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long count_ = 0;
};

} // namespace platform
