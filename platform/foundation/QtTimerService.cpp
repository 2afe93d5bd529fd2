#include "platform/foundation/QtTimerService.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

namespace platform {

struct QtTimerService::Impl {
    struct Entry {
        std::unique_ptr<QTimer> timer;
        std::shared_ptr<std::function<void()>> callback;
    };

    std::map<TimerId, Entry> entries;
    TimerId nextId = 1;
    // A timer cancelled from inside its own timeout must not be deleted while Qt is still
    // emitting from it; it waits here until the callback has returned.
    std::vector<std::unique_ptr<QTimer>> retired;
    int firingDepth = 0;

    void fire(TimerId id) {
        const auto it = entries.find(id);
        if (it == entries.end()) {
            return;
        }
        // Holding the callback keeps its captures alive even if it cancels itself.
        const std::shared_ptr<std::function<void()>> callback = it->second.callback;
        ++firingDepth;
        (*callback)();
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
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(false);
    timer->setInterval(static_cast<int>(std::clamp<std::uint32_t>(intervalMs, 1, INT_MAX)));
    Impl* impl = impl_.get();
    QObject::connect(timer.get(), &QTimer::timeout, [impl, id] { impl->fire(id); });
    timer->start();
    impl_->entries.emplace(
        id, Impl::Entry{std::move(timer),
                        std::make_shared<std::function<void()>>(std::move(callback))});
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
