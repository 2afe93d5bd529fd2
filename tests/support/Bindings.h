/*
 * Guards that bind a test's fake into the platform layer on construction and bind null on
 * destruction.
 */
#pragma once

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TimerService.h"

namespace qvtest {

// Bind a fake for the life of a scope; the fake must outlive the guard.

class ScopedClock {
public:
    explicit ScopedClock(platform::Clock& clock) { platform::bindClock(&clock); }
    // Binds null, not what was bound before, so guards of one kind must not nest: the inner one's
    // end would unbind the outer one's fake.
    ~ScopedClock() { platform::bindClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

class ScopedTimers {
public:
    explicit ScopedTimers(platform::TimerService& timers) { platform::bindTimers(&timers); }
    ~ScopedTimers() { platform::bindTimers(nullptr); }
    ScopedTimers(const ScopedTimers&) = delete;
    ScopedTimers& operator=(const ScopedTimers&) = delete;
};

class ScopedMainQueue {
public:
    explicit ScopedMainQueue(platform::MainQueue& queue) { platform::bindMainQueue(&queue); }
    ~ScopedMainQueue() { platform::bindMainQueue(nullptr); }
    // A copy's destructor would unbind the queue while the first guard still lives.
    ScopedMainQueue(const ScopedMainQueue&) = delete;
    ScopedMainQueue& operator=(const ScopedMainQueue&) = delete;
};

} // namespace qvtest
