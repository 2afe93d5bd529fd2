/*
 * Hands out the current wall-clock source: an atomic pointer holds the bound clock, and null
 * selects a static clock that reads gettimeofday.
 */
#include "platform/foundation/Clock.h"

#include <atomic>
#include <sys/time.h>

namespace platform {
namespace {

std::atomic<Clock*> bound{nullptr};

} // namespace

WallTime SystemClock::now() const {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    return WallTime{static_cast<std::int64_t>(tv.tv_sec), static_cast<std::int32_t>(tv.tv_usec)};
}

Clock& clock() {
    static SystemClock system;
    // Acquire pairs with the release in bindClock, so a thread that sees the pointer also sees the
    // finished clock behind it.
    Clock* c = bound.load(std::memory_order_acquire);
    return c ? *c : system;
}

void bindClock(Clock* clock) {
    bound.store(clock, std::memory_order_release);
}

} // namespace platform
