#pragma once

#include "platform/dispatch/DispatchClock.h"

#include <functional>
#include <memory>

namespace platform {

class SerialQueue;

// Runs a handler once, as a task of a serial queue, when a clock reaches a deadline (at once
// when the deadline has passed). Destroying the timer cancels it. The queue and the clock must
// outlive the timer.
class OneShotTimer final {
public:
    OneShotTimer(SerialQueue& queue, DispatchClock& clock, DispatchClock::TimePoint deadline,
                 std::function<void()> handler);
    ~OneShotTimer();

    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // After this returns the handler does not start any more. Called on the timer's own queue
    // it is also certain that the handler is not running.
    void cancel();

    [[nodiscard]] DispatchClock::TimePoint deadline() const noexcept { return deadline_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    DispatchClock& clock_;
    DispatchClock::Handle handle_ = 0;
    DispatchClock::TimePoint deadline_;
};

} // namespace platform
