/*
 * Keeps the time as one atomic microsecond count, so a reader never pairs seconds and microseconds
 * from different changes.
 */
#include "tests/support/FakeClock.h"

namespace qvtest {

FakeClock::FakeClock(std::int64_t seconds, std::int32_t microseconds) {
    set(seconds, microseconds);
}

platform::WallTime FakeClock::now() const {
    const std::int64_t total = micros_.load();
    std::int64_t seconds = total / 1000000;
    std::int64_t micros = total % 1000000;
    // Division truncates toward zero: a total of -1 becomes second -1 and 999999 microseconds.
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    return platform::WallTime{seconds, static_cast<std::int32_t>(micros)};
}

void FakeClock::set(std::int64_t seconds, std::int32_t microseconds) {
    micros_.store(seconds * 1000000 + microseconds);
}

void FakeClock::advanceMicros(std::int64_t microseconds) {
    micros_.fetch_add(microseconds);
}

} // namespace qvtest
