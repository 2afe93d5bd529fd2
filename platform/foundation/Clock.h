#pragma once

#include <cstdint>

namespace platform {

// A point in wall-clock time as the C library's gettimeofday gives it.
struct WallTime {
    std::int64_t seconds = 0;
    std::int32_t microseconds = 0;
};

// Where the core reads "now" from. The application uses the system clock; tests bind a
// clock they set and advance by hand.
class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual WallTime now() const = 0;
};

// Reads gettimeofday.
class SystemClock final : public Clock {
public:
    [[nodiscard]] WallTime now() const override;
};

// The bound clock, or the system clock while none is bound.
Clock& clock();

// Binds the clock; nullptr returns to the system clock. The caller keeps ownership and
// must unbind before the clock dies.
void bindClock(Clock* clock);

} // namespace platform
