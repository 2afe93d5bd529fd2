/*
 * Holds at most one platform timer per object, with id 0 while none is set; the callback captures
 * a raw this, so the destructor has to cancel it.
 */
#include "core/libcommon/Timer.h"

#include <algorithm>

namespace osx {

Timer::Timer(int milliseconds) {
    if (milliseconds != 0) {
        Start(milliseconds);
    }
}

Timer::~Timer() {
    Stop();
}

void Timer::Start(int milliseconds) {
    Stop();
    // Raised to 1 before the cast, since a negative value would become a huge unsigned interval.
    const auto interval = static_cast<std::uint32_t>(std::max(milliseconds, 1));
    timer_ = platform::timers().start(interval, [this] { OnTimer(); });
}

void Timer::Stop() {
    if (timer_ != 0) {
        platform::timers().cancel(timer_);
        timer_ = 0;
    }
}

} // namespace osx
