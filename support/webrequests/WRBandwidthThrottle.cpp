/*
 * Counts bytes in windows of one second and works out how much may be read and when to wait.
 * Callers add what they moved, measureBandwidthUsage closes a window that is over or, past the
 * limit, sets the wake-up time, and the two length methods size the next read from what the window
 * has left. now() takes no lock, so the methods that hold the mutex can call it.
 */
#include "support/webrequests/WRBandwidthThrottle.h"

#include <algorithm>
#include <numeric>

namespace webrequests {

WRBandwidthThrottle::WRBandwidthThrottle(const platform::Clock* clock) : clock_(clock) {}

WRBandwidthThrottle& WRBandwidthThrottle::shared() {
    static WRBandwidthThrottle throttle;
    return throttle;
}

WRDate WRBandwidthThrottle::now() const {
    const platform::WallTime t = clock_ != nullptr ? clock_->now() : platform::clock().now();
    return static_cast<double>(t.seconds) + static_cast<double>(t.microseconds) / 1e6;
}

bool WRBandwidthThrottle::isBandwidthThrottled() {
    const std::lock_guard lock(mutex_);
    return maximum_ != 0;
}

unsigned long WRBandwidthThrottle::maxBandwidthPerSecond() {
    const std::lock_guard lock(mutex_);
    return maximum_;
}

void WRBandwidthThrottle::setMaxBandwidthPerSecond(unsigned long bytes) {
    const std::lock_guard lock(mutex_);
    maximum_ = bytes;
}

void WRBandwidthThrottle::incrementBandwidthUsedInLastSecond(unsigned long bytes) {
    const std::lock_guard lock(mutex_);
    usedThisSecond_ += bytes;
}

unsigned long WRBandwidthThrottle::averageBandwidthUsedPerSecond() {
    const std::lock_guard lock(mutex_);
    return average_;
}

// Needs mutex_ held by the caller. Each started second of delay drops one old sample: 1.5 seconds
// late, the interval goes from -1.5 to 0.5 and two samples leave. At most six stay, and the push
// before the mean keeps the divisor above 0.
void WRBandwidthThrottle::recordBandwidthUsage() {
    if (usedThisSecond_ == 0) {
        samples_.clear();
    } else {
        double interval = measurementTime_ ? *measurementTime_ - now() : 0.0;
        // Windows older than the history, or missed while no one measured, fall out.
        while (!samples_.empty() && (interval < 0 || samples_.size() >= 6)) {
            samples_.pop_front();
            interval += 1;
        }
    }
    samples_.push_back(usedThisSecond_);
    measurementTime_ = now() + 1.0;
    usedThisSecond_ = 0;
    const unsigned long total = std::accumulate(samples_.begin(), samples_.end(), 0UL);
    average_ = total / samples_.size();
}

void WRBandwidthThrottle::measureBandwidthUsage() {
    const std::lock_guard lock(mutex_);
    if (!measurementTime_ || *measurementTime_ <= now()) {
        recordBandwidthUsage();
    }
    // With a maximum of 1000 and 1500 bytes used, the excess is 0.5, so the wake-up time falls
    // half a second after the window's end. A window closed just above has a count of 0 and sets
    // nothing.
    if (maximum_ != 0 && usedThisSecond_ > maximum_) {
        const double excess =
            static_cast<double>(usedThisSecond_ - maximum_) / static_cast<double>(maximum_);
        wakeUpTime_ = *measurementTime_ + excess;
    }
}

unsigned long WRBandwidthThrottle::maxUploadReadLength() {
    const std::lock_guard lock(mutex_);
    // With a maximum of 1000 and 900 used, the quarter of 250 is cut to 100; at 1000 used it is 0,
    // and the wake-up time becomes the window's end.
    unsigned long toRead = maximum_ / 4;
    if (maximum_ != 0 && usedThisSecond_ + toRead > maximum_) {
        toRead = maximum_ > usedThisSecond_ ? maximum_ - usedThisSecond_ : 0;
    }
    if (toRead == 0 || !measurementTime_ || *measurementTime_ <= now()) {
        wakeUpTime_ = measurementTime_;
    }
    return toRead;
}

unsigned long WRBandwidthThrottle::maxReadLength(unsigned long wanted) {
    const std::lock_guard lock(mutex_);
    unsigned long length = wanted;
    if (maximum_ != 0) {
        // Without the comparison the unsigned difference would wrap to a huge value once the
        // maximum is exceeded. With a maximum of 1000 and 600 used, 400 are left and a read gets
        // at most 100.
        const unsigned long left = maximum_ > usedThisSecond_ ? maximum_ - usedThisSecond_ : 0;
        length = std::min(length, left / 4);
    }
    return std::max(length, 1UL);
}

std::optional<WRDate> WRBandwidthThrottle::wakeUpTime() {
    const std::lock_guard lock(mutex_);
    return wakeUpTime_;
}

std::optional<WRDate> WRBandwidthThrottle::measurementTime() {
    const std::lock_guard lock(mutex_);
    return measurementTime_;
}

unsigned long WRBandwidthThrottle::bandwidthUsedInLastSecond() {
    const std::lock_guard lock(mutex_);
    return usedThisSecond_;
}

void WRBandwidthThrottle::reset() {
    const std::lock_guard lock(mutex_);
    maximum_ = 0;
    usedThisSecond_ = 0;
    measurementTime_.reset();
    wakeUpTime_.reset();
    samples_.clear();
    average_ = 0;
}

} // namespace webrequests
