#include "tests/support/PumpableMainQueue.h"

namespace qvtest {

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
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
            lock.unlock();
            return done();
        }
    }
}

std::size_t PumpableMainQueue::pending() const {
    const std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace qvtest
