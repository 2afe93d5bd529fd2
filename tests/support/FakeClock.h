#pragma once

#include "platform/foundation/Clock.h"

#include <atomic>
#include <cstdint>

namespace qvtest {

// A clock that stands still until the test moves it. Readable from any thread.
class FakeClock final : public platform::Clock {
public:
    // 2001-09-09 01:46:40 UTC: far from the epoch, so that "now minus a while" stays positive.
    static constexpr std::int64_t kDefaultStart = 1000000000;

    explicit FakeClock(std::int64_t seconds = kDefaultStart, std::int32_t microseconds = 0);

    [[nodiscard]] platform::WallTime now() const override;

    void set(std::int64_t seconds, std::int32_t microseconds = 0);
    void advanceMs(std::int64_t milliseconds) { advanceMicros(milliseconds * 1000); }
    void advanceMicros(std::int64_t microseconds);

private:
    std::atomic<std::int64_t> micros_{0};
};

} // namespace qvtest
