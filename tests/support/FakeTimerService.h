#pragma once

#include "platform/foundation/TimerService.h"

#include <cstdint>
#include <map>
#include <memory>

namespace qvtest {

class FakeClock;

// Timers that fire only when the test advances time. advance() fires every due firing in
// time order (timers due at the same moment in the order they were started), moving the
// fake clock, when one is given, to each firing's moment before calling it. Callbacks may
// start and cancel timers, their own included.
class FakeTimerService final : public platform::TimerService {
public:
    explicit FakeTimerService(FakeClock* clock = nullptr) : clock_(clock) {}

    [[nodiscard]] platform::TimerId start(std::uint32_t intervalMs,
                                          std::function<void()> callback) override;
    void cancel(platform::TimerId id) override;

    // Moves time on by the given milliseconds, firing what falls due; returns the number of
    // callbacks run.
    int advance(std::int64_t milliseconds);

    [[nodiscard]] std::size_t activeCount() const { return timers_.size(); }
    [[nodiscard]] bool isActive(platform::TimerId id) const { return timers_.count(id) != 0; }
    // The interval of a running timer; 0 when the id names none.
    [[nodiscard]] std::uint32_t intervalOf(platform::TimerId id) const;
    // Milliseconds of fake time gone by since the service was made.
    [[nodiscard]] std::int64_t elapsedMs() const { return nowMs_; }

private:
    struct Entry {
        std::uint32_t intervalMs = 0;
        std::int64_t dueMs = 0;
        std::shared_ptr<std::function<void()>> callback;
    };

    FakeClock* clock_ = nullptr;
    std::map<platform::TimerId, Entry> timers_;
    platform::TimerId nextId_ = 1;
    std::int64_t nowMs_ = 0;
};

} // namespace qvtest
