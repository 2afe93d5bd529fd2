#include "platform/foundation/QtTimerService.h"

#include "platform/dispatch/MainQueue.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <vector>

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

// Whole milliseconds from now to the deadline, rounded up, so that a timer armed with them
// cannot come before it; at least 1.
int MillisecondsUntil(Steady::time_point deadline, Steady::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 1, INT_MAX));
}

} // namespace

struct QtTimerService::Impl {
    struct Entry {
        std::unique_ptr<QTimer> timer;
        std::shared_ptr<std::function<void()>> callback;
        std::chrono::milliseconds interval{1};
        // When the next firing is due; a tick before it only re-arms for the time left.
        Steady::time_point due;
    };

    std::map<TimerId, Entry> entries;
    TimerId nextId = 1;
    // A timer cancelled from inside its own timeout must not be deleted while Qt is still
    // emitting from it; it waits here until the callback has returned.
    std::vector<std::unique_ptr<QTimer>> retired;
    int firingDepth = 0;

    void fire(TimerId id) {
        auto it = entries.find(id);
        if (it == entries.end()) {
            return;
        }
        const Steady::time_point now = Steady::now();
        if (now < it->second.due) {
            it->second.timer->start(MillisecondsUntil(it->second.due, now));
            return;
        }
        // The next firing is one interval after this one was due; firings missed while the
        // loop was busy are skipped, not caught up.
        const auto interval = it->second.interval;
        const auto missed = (now - it->second.due) / interval;
        it->second.due += interval * (missed + 1);
        it->second.timer->start(MillisecondsUntil(it->second.due, now));

        // Holding the callback keeps its captures alive even if it cancels itself.
        const std::shared_ptr<std::function<void()>> callback = it->second.callback;
        ++firingDepth;
        runGuarded(*callback, "timer");
        --firingDepth;
        if (firingDepth == 0) {
            retired.clear();
        }
    }
};

QtTimerService::QtTimerService() : impl_(std::make_unique<Impl>()) {}

QtTimerService::~QtTimerService() = default;

TimerId QtTimerService::start(std::uint32_t intervalMs, std::function<void()> callback) {
    const TimerId id = impl_->nextId++;
    const std::chrono::milliseconds interval(std::clamp<std::uint32_t>(intervalMs, 1, INT_MAX));
    auto timer = std::make_unique<QTimer>();
    // Each firing is armed on its own, for the time left to its deadline. A precise timer
    // never fires before its time, where a coarse one may come up to 5% early.
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    Impl* impl = impl_.get();
    QObject::connect(timer.get(), &QTimer::timeout, [impl, id] { impl->fire(id); });
    const Steady::time_point now = Steady::now();
    timer->start(static_cast<int>(interval.count()));
    impl_->entries.emplace(id,
                           Impl::Entry{std::move(timer),
                                       std::make_shared<std::function<void()>>(std::move(callback)),
                                       interval, now + interval});
    return id;
}

void QtTimerService::cancel(TimerId id) {
    const auto it = impl_->entries.find(id);
    if (it == impl_->entries.end()) {
        return;
    }
    std::unique_ptr<QTimer> timer = std::move(it->second.timer);
    impl_->entries.erase(it);
    timer->stop();
    if (impl_->firingDepth > 0) {
        impl_->retired.push_back(std::move(timer));
    }
}

} // namespace platform
