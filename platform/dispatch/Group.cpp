/*
 * Counts tasks in flight under one mutex; when the count falls to zero, waiters wake and stored
 * notifications go to their queues. notify() and leave() both decide under that mutex, so a
 * notification is either stored before the last leave or queued directly.
 */
#include "platform/dispatch/Group.h"

#include "platform/dispatch/SerialQueue.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void Group::enter() {
    const std::lock_guard lock(mutex_);
    ++pending_;
}

void Group::leave() {
    std::vector<std::pair<SerialQueue*, std::function<void()>>> due;
    {
        const std::lock_guard lock(mutex_);
        if (pending_ <= 0) {
            std::fputs("platform::Group: leave() without a matching enter()\n", stderr);
            std::abort();
        }
        if (--pending_ == 0) {
            // Emptying the list makes each notification run once, and the local copy lets the
            // queues be called without holding the mutex.
            due.swap(notifications_);
            empty_.notify_all();
        }
    }
    for (auto& [queue, task] : due) {
        queue->async(std::move(task));
    }
}

void Group::async(SerialQueue& queue, std::function<void()> task) {
    // Counted before it is queued, or the task could leave first and a wait() right after this
    // call could miss it.
    enter();
    queue.async([this, task = std::move(task)] {
        // Leaves also when the task throws (the queue reports it): a waiter would wait for
        // ever otherwise.
        struct Leave {
            Group& group;
            ~Leave() { group.leave(); }
        } const leaving{*this};
        task();
    });
}

void Group::wait() {
    std::unique_lock lock(mutex_);
    empty_.wait(lock, [this] { return pending_ == 0; });
}

bool Group::waitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex_);
    return empty_.wait_for(lock, timeout, [this] { return pending_ == 0; });
}

void Group::notify(SerialQueue& queue, std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        if (pending_ > 0) {
            notifications_.emplace_back(&queue, std::move(task));
            return;
        }
    }
    queue.async(std::move(task));
}

} // namespace platform
