/*
 * Runs callbacks at wall-clock deadlines on one thread, which the first schedule() starts. Entries
 * wait in a map ordered by deadline, and a second map leads from a handle to its entry for
 * cancel(). The thread sleeps until the earliest deadline or a change, takes the entry out under
 * the lock and calls it with the lock released, so a callback can schedule further ones.
 */
#include "platform/dispatch/DispatchClock.h"

#include "platform/dispatch/TaskGuard.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

class SystemDispatchClock final : public DispatchClock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }

    Handle schedule(TimePoint deadline, std::function<void()> fire) override {
        const std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
        // The first handle is 1, which leaves 0 free to mean that nothing is firing.
        const Handle handle = ++lastHandle_;
        byHandle_.emplace(handle, deadlines_.emplace(deadline, Entry{handle, std::move(fire)}));
        changed_.notify_one();
        return handle;
    }

    void cancel(Handle handle) override {
        std::unique_lock lock(mutex_);
        const auto found = byHandle_.find(handle);
        if (found != byHandle_.end()) {
            // Multimap iterators stay valid while other entries come and go, so the stored one
            // still points at this entry.
            deadlines_.erase(found->second);
            byHandle_.erase(found);
            return;
        }
        // Firing right now: wait until it has returned.
        fired_.wait(lock, [&] { return firing_ != handle; });
    }

private:
    struct Entry {
        Handle handle = 0;
        std::function<void()> fire;
    };
    using Deadlines = std::multimap<TimePoint, Entry>;

    [[noreturn]] void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (deadlines_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const TimePoint next = deadlines_.begin()->first;
            if (std::chrono::system_clock::now() < next) {
                // Each wake-up starts the loop again: an earlier deadline may have been added,
                // this one cancelled, or the wake-up may be spurious.
                changed_.wait_until(lock, next);
                continue;
            }
            Entry entry = std::move(deadlines_.begin()->second);
            byHandle_.erase(entry.handle);
            deadlines_.erase(deadlines_.begin());
            // Set under the same lock that removed the entry, so cancel() finds the handle either
            // waiting or firing, with no gap between.
            firing_ = entry.handle;
            lock.unlock();
            // The clock's one thread serves every timer: a deadline that throws fails alone.
            runGuarded(entry.fire, "a deadline of the dispatch clock");
            // Releases what the callback captured before a waiting cancel() returns, and outside
            // the lock because destructors may run here.
            entry.fire = nullptr;
            lock.lock();
            firing_ = 0;
            fired_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable fired_;
    Handle firing_ = 0;
    Deadlines deadlines_;
    std::map<Handle, Deadlines::iterator> byHandle_;
    Handle lastHandle_ = 0;
    std::thread thread_;
};

} // namespace

DispatchClock& systemDispatchClock() {
    // Never destroyed: queues and timers may still use it while the process exits.
    static auto* clock = new SystemDispatchClock();
    return *clock;
}

} // namespace platform
