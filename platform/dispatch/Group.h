#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

class SerialQueue;

// Tracks a set of tasks in flight so that a caller can wait for all of them at once. The group
// must outlive every task it tracks (wait before destroying it).
class Group final {
public:
    Group() = default;
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    void enter();

    // One leave per enter; more leaves than enters is a programming error (aborts).
    void leave();

    // Enters, queues the task on the queue, and leaves when the task has run.
    void async(SerialQueue& queue, std::function<void()> task);

    // Blocks until every entered task has left.
    void wait();

    // False when tasks were still in flight at the end of the timeout.
    [[nodiscard]] bool waitFor(std::chrono::nanoseconds timeout);

    // Queues the task on the queue once the group is empty: at once when it is empty now,
    // otherwise when the last task leaves. The queue must outlive that moment.
    void notify(SerialQueue& queue, std::function<void()> task);

private:
    std::mutex mutex_;
    std::condition_variable empty_;
    long pending_ = 0;
    std::vector<std::pair<SerialQueue*, std::function<void()>>> notifications_;
};

} // namespace platform
