/*
 * Keeps a time that moves on request and fires due callbacks on the thread that moves it. The
 * recursive mutex stays held during callbacks, so they may call the clock again, while other
 * threads wait until they have returned.
 */
#include "platform/dispatch/ManualDispatchClock.h"

#include <utility>

namespace platform {

ManualDispatchClock::ManualDispatchClock(TimePoint start) : now_(start) {}

DispatchClock::TimePoint ManualDispatchClock::now() const {
    const std::lock_guard lock(mutex_);
    return now_;
}

DispatchClock::Handle ManualDispatchClock::schedule(TimePoint deadline,
                                                    std::function<void()> fire) {
    const std::lock_guard lock(mutex_);
    const Handle handle = ++lastHandle_;
    // A callback that is already due never enters the maps, so cancelling its handle later does
    // nothing.
    if (deadline <= now_) {
        fire();
        return handle;
    }
    byHandle_.emplace(handle, deadlines_.emplace(deadline, Entry{handle, std::move(fire)}));
    return handle;
}

void ManualDispatchClock::cancel(Handle handle) {
    const std::lock_guard lock(mutex_);
    const auto found = byHandle_.find(handle);
    if (found != byHandle_.end()) {
        deadlines_.erase(found->second);
        byHandle_.erase(found);
    }
}

void ManualDispatchClock::advance(std::chrono::system_clock::duration by) {
    const std::lock_guard lock(mutex_);
    setNow(now_ + by);
}

void ManualDispatchClock::setNow(TimePoint now) {
    // Recursive: a callback may read now() or schedule again while the clock moves.
    const std::lock_guard lock(mutex_);
    now_ = now;
    // The earliest entry is looked up afresh each round, since a callback may add or cancel
    // others. With deadlines at 1 s and 3 s, moving to 2 s fires the first and keeps the second.
    while (!deadlines_.empty() && deadlines_.begin()->first <= now_) {
        Entry entry = std::move(deadlines_.begin()->second);
        byHandle_.erase(entry.handle);
        deadlines_.erase(deadlines_.begin());
        entry.fire();
    }
}

std::size_t ManualDispatchClock::pendingCount() const {
    const std::lock_guard lock(mutex_);
    return deadlines_.size();
}

} // namespace platform
