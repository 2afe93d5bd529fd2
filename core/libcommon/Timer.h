#pragma once

#include "platform/foundation/TimerService.h"

namespace osx {

// Base of the core's periodic tasks: a repeating timer on the main run loop that calls
// OnTimer on the main thread until it is stopped or destroyed.
class Timer {
public:
    // Starts at once when the interval is not 0.
    explicit Timer(int milliseconds = 0);
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Replaces any running timer with one of the given interval; the first firing comes one
    // full interval from now. An interval of 0 or less fires as soon as the loop allows
    // (every millisecond), as the run loop does with such intervals.
    void Start(int milliseconds);
    // Stops the timer; harmless when stopped.
    void Stop();

    // The periodic work.
    virtual void OnTimer() = 0;

private:
    platform::TimerId timer_ = 0;
};

} // namespace osx
