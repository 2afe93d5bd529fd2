/*
 * Runs repeating timers on fake time that moves only in advance(), which steps from one due moment
 * to the next and keeps the optional clock level with its own count.
 */
#include "tests/support/FakeTimerService.h"

#include "tests/support/FakeClock.h"

#include <algorithm>

namespace qvtest {

platform::TimerId FakeTimerService::start(std::uint32_t intervalMs,
                                          std::function<void()> callback) {
    const platform::TimerId id = nextId_++;
    // With an interval of 0 a timer would stay due at the same moment and advance() would never
    // end.
    const std::uint32_t interval = std::max<std::uint32_t>(intervalMs, 1);
    timers_.emplace(id, Entry{interval, nowMs_ + interval,
                              std::make_shared<std::function<void()>>(std::move(callback))});
    return id;
}

void FakeTimerService::cancel(platform::TimerId id) {
    timers_.erase(id);
}

int FakeTimerService::advance(std::int64_t milliseconds) {
    const std::int64_t target = nowMs_ + milliseconds;
    int fired = 0;
    for (;;) {
        // Earliest due first; ids rise with start order, so ties go to the older timer.
        auto next = timers_.end();
        // Searched afresh for each firing, since the last callback may have started or cancelled
        // timers.
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.dueMs <= target &&
                (next == timers_.end() || it->second.dueMs < next->second.dueMs)) {
                next = it;
            }
        }
        if (next == timers_.end()) {
            break;
        }
        const std::int64_t due = next->second.dueMs;
        if (clock_) {
            clock_->advanceMs(due - nowMs_);
        }
        // Set before the callback runs, so that a timer started there counts from this firing.
        nowMs_ = due;
        // Done before the call, which may erase the entry. Interval 30, advance(100) from 0: fires
        // at 30, 60 and 90, next due 120.
        next->second.dueMs = due + next->second.intervalMs;
        // The copy keeps the callback alive when it cancels its own timer.
        const std::shared_ptr<std::function<void()>> callback = next->second.callback;
        (*callback)();
        ++fired;
    }
    if (clock_) {
        // Covers the rest after the last firing, 10 ms in that example.
        clock_->advanceMs(target - nowMs_);
    }
    nowMs_ = target;
    return fired;
}

std::uint32_t FakeTimerService::intervalOf(platform::TimerId id) const {
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.intervalMs;
}

} // namespace qvtest
