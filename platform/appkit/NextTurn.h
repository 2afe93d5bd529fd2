#pragma once

#include "platform/foundation/TimerService.h"

#include <cstdint>
#include <functional>

namespace platform::appkit {

// Runs the task on a later turn of the main loop, after the current event has been handled:
// the deferral that windows use to act after launching, after a window closed, or after a
// menu has gone. Main thread only.
void performOnNextTurn(std::function<void()> task);

// One call, made once after a delay on the main loop. Scheduling again replaces the call that
// waits; destroying the object cancels it, so an owner may hold one and go at any time.
// Main thread only.
class DelayedCall final {
public:
    DelayedCall() = default;
    ~DelayedCall();
    DelayedCall(const DelayedCall&) = delete;
    DelayedCall& operator=(const DelayedCall&) = delete;

    void schedule(std::uint32_t delayMs, std::function<void()> call);
    void cancel();
    [[nodiscard]] bool pending() const { return timer_ != 0; }

private:
    TimerId timer_ = 0;
};

} // namespace platform::appkit
