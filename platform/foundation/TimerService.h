#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Names a running timer; 0 never does.
using TimerId = std::uint64_t;

// Repeating timers on the main run loop. The application uses the Qt event loop; tests
// bind a service whose time they advance by hand. Main thread only.
class TimerService {
public:
    virtual ~TimerService() = default;

    // Starts a repeating timer that first fires one full interval from now and then every
    // interval until cancelled. An interval below 1 ms is taken as 1 ms.
    [[nodiscard]] virtual TimerId start(std::uint32_t intervalMs,
                                        std::function<void()> callback) = 0;

    // Cancels the timer. Unknown ids and 0 are ignored. Safe from inside any timer
    // callback, the cancelled timer's own included: it is never called again.
    virtual void cancel(TimerId id) = 0;
};

// The bound service, or the Qt event-loop service while none is bound.
TimerService& timers();

// Binds the service; nullptr returns to the Qt service. The caller keeps ownership and
// must unbind before the service dies.
void bindTimers(TimerService* service);

} // namespace platform
