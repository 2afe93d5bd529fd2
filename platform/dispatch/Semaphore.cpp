/*
 * Guards one unit count with a mutex and lets waiters sleep until it is positive, checking it
 * again after each wake-up.
 */
#include "platform/dispatch/Semaphore.h"

namespace platform {

Semaphore::Semaphore(long count) noexcept : count_(count) {}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::waitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!available_.wait_for(lock, timeout, [this] { return count_ > 0; })) {
        return false;
    }
    --count_;
    return true;
}

void Semaphore::signal() {
    {
        const std::lock_guard lock(mutex_);
        ++count_;
    }
    // Notified after unlocking, so the woken waiter does not block on a mutex this thread still
    // holds.
    available_.notify_one();
}

} // namespace platform
