#include "tests/support/PumpableMainQueue.h"

#include <algorithm>

namespace qvtest {

namespace {
constexpr std::chrono::milliseconds kRecheck{10};
} // namespace

void PumpableMainQueue::post(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

bool PumpableMainQueue::isMainThread() const {
    return std::this_thread::get_id() == main_;
}

int PumpableMainQueue::pump() {
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                return ran;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Run outside the lock: the task may post.
        task();
        ++ran;
    }
}

bool PumpableMainQueue::pumpUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        // Wake now and then even when nothing is posted: the condition may depend on
        // something outside this queue, such as a server in another process.
        const auto wake = std::min(deadline, std::chrono::steady_clock::now() + kRecheck);
        std::unique_lock lock(mutex_);
        posted_.wait_until(lock, wake, [this] { return !tasks_.empty(); });
    }
}

std::size_t PumpableMainQueue::pending() const {
    const std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace qvtest
