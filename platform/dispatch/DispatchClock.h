#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

// The time base of the dispatch layer's timers: wall-clock time that can fire callbacks at a
// deadline. The system clock serves the application; tests use ManualDispatchClock.
class DispatchClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    // Names a scheduled callback; 0 never does.
    using Handle = std::uint64_t;

    virtual ~DispatchClock() = default;

    [[nodiscard]] virtual TimePoint now() const = 0;

    // Calls `fire` once, at or after the deadline (at once when it has passed), on a thread of
    // the clock's choosing, in deadline order. `fire` must be brief: the clock's other callbacks
    // wait for it.
    [[nodiscard]] virtual Handle schedule(TimePoint deadline, std::function<void()> fire) = 0;

    // When this returns, the handle's `fire` is neither running nor will it run (so it must not
    // be called from inside that very `fire`). Unknown or already fired handles are ignored.
    virtual void cancel(Handle handle) = 0;
};

// The process-wide clock on the system's wall time; its callbacks run on one timer thread of
// its own. It lives until the process ends.
DispatchClock& systemDispatchClock();

} // namespace platform
