#pragma once

#include "support/webrequests/WRHTTPUtilities.h"

#include "platform/foundation/Clock.h"

#include <deque>
#include <mutex>
#include <optional>

namespace webrequests {

// The one bandwidth measurement that all requests of the process share: bytes counted in
// one-second windows, a short history of windows and their mean, and, with a maximum set, the
// time before which reading is to be held back. Safe from any thread; no other lock is taken
// while its own is held.
class WRBandwidthThrottle final {
public:
    // The clock is read for "now"; the bound clock when none is given.
    explicit WRBandwidthThrottle(const platform::Clock* clock = nullptr);

    [[nodiscard]] static WRBandwidthThrottle& shared();

    [[nodiscard]] bool isBandwidthThrottled();
    [[nodiscard]] unsigned long maxBandwidthPerSecond();
    // 0 lifts the limit.
    void setMaxBandwidthPerSecond(unsigned long bytes);
    void incrementBandwidthUsedInLastSecond(unsigned long bytes);
    [[nodiscard]] unsigned long averageBandwidthUsedPerSecond();

    // Closes the window once its second is over and, over the limit, sets the wake-up time:
    // the end of the window plus the time the excess takes at the maximum rate.
    void measureBandwidthUsage();

    // The bytes one upload read may take now: a quarter of the maximum, or what is left of
    // this second's allowance; a spent allowance holds uploads back until the window ends.
    [[nodiscard]] unsigned long maxUploadReadLength();

    // The bytes one download read may take: the wanted size, or under a limit at most a
    // quarter of what is left of this second's allowance; never less than 1.
    [[nodiscard]] unsigned long maxReadLength(unsigned long wanted);

    // Before this time reading is held back; none when nothing holds it.
    [[nodiscard]] std::optional<WRDate> wakeUpTime();
    [[nodiscard]] std::optional<WRDate> measurementTime();
    [[nodiscard]] unsigned long bandwidthUsedInLastSecond();
    [[nodiscard]] WRDate now() const;

    // Back to the state of a new process (tests).
    void reset();

private:
    void recordBandwidthUsage();

    const platform::Clock* clock_ = nullptr;
    std::mutex mutex_;
    unsigned long maximum_ = 0;
    unsigned long usedThisSecond_ = 0;
    std::optional<WRDate> measurementTime_;
    std::optional<WRDate> wakeUpTime_;
    std::deque<unsigned long> samples_;
    unsigned long average_ = 0;
};

} // namespace webrequests
