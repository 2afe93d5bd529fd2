/*
 * Hands out the bound timer service through an atomic pointer, or a Qt service constructed on the
 * first call that finds none bound.
 */
#include "platform/foundation/TimerService.h"

#include "platform/foundation/QtTimerService.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<TimerService*> bound{nullptr};

} // namespace

TimerService& timers() {
    TimerService* t = bound.load(std::memory_order_acquire);
    if (t) {
        return *t;
    }
    static QtTimerService qt;
    return qt;
}

void bindTimers(TimerService* service) {
    bound.store(service, std::memory_order_release);
}

} // namespace platform
