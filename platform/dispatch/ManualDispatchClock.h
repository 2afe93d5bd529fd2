#pragma once

#include "platform/dispatch/DispatchClock.h"

#include <map>
#include <mutex>

namespace platform {

// A clock that moves only when told to. Callbacks whose deadline the clock reaches run on the
// thread that moves it, in deadline order; a deadline already passed fires inside schedule().
class ManualDispatchClock final : public DispatchClock {
public:
    explicit ManualDispatchClock(TimePoint start = std::chrono::system_clock::now());

    [[nodiscard]] TimePoint now() const override;
    [[nodiscard]] Handle schedule(TimePoint deadline, std::function<void()> fire) override;
    void cancel(Handle handle) override;

    void advance(std::chrono::system_clock::duration by);

    // Moves to the time point (also backwards; nothing fires then).
    void setNow(TimePoint now);

    // Callbacks scheduled and not yet fired or cancelled.
    [[nodiscard]] std::size_t pendingCount() const;

private:
    struct Entry {
        Handle handle = 0;
        std::function<void()> fire;
    };
    using Deadlines = std::multimap<TimePoint, Entry>;

    mutable std::recursive_mutex mutex_;
    TimePoint now_;
    Deadlines deadlines_;
    std::map<Handle, Deadlines::iterator> byHandle_;
    Handle lastHandle_ = 0;
};

} // namespace platform
