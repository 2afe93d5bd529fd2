#include "platform/dispatch/SerialQueue.h"

#include "platform/dispatch/TaskGuard.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

struct SerialQueue::Impl {
    explicit Impl(std::string name, SerialQueue* queue)
        : label(std::move(name)), where(label.empty() ? std::string("a queued task")
                                                      : "a task of the queue \"" + label + "\""),
          owner(queue) {}

    const std::string label;
    // What a task that throws was doing, as its report says.
    const std::string where;
    std::atomic<SerialQueue*> owner;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks; // under mutex
    // Changed under mutex; read without it by a sync() caller that looks for an idle queue, so
    // that borrowing an idle queue takes no lock. Sequentially consistent throughout: a caller
    // giving the queue back and a submitter always see each other's change (one of them wakes
    // the thread).
    std::atomic<std::size_t> queued{0}; // tasks.size()
    std::atomic<bool> closing{false};
    // A task runs: on the queue's thread, or borrowed by a sync() caller on its own thread.
    // Taken by a compare-exchange from false, by the thread and by borrowers alike.
    std::atomic<bool> busy{false};
    std::thread thread;

    mutable std::mutex specificsMutex;
    std::vector<std::pair<const void*, void*>> specifics;

    static void run(const std::shared_ptr<Impl>& self);
};

namespace {

// The queue whose task this thread runs. The worker keeps its Impl alive while it runs, so the
// pointer stays valid even when the SerialQueue object itself is already gone.
thread_local void* tlCurrent = nullptr;

} // namespace

void SerialQueue::Impl::run(const std::shared_ptr<Impl>& self) {
    tlCurrent = self.get();
    if (!self->label.empty()) {
        // Thread names are limited to 15 bytes; the label's start is the telling part.
        pthread_setname_np(pthread_self(), self->label.substr(0, 15).c_str());
    }
    std::unique_lock lock(self->mutex);
    for (;;) {
        self->wake.wait(lock, [&] {
            return !self->busy.load() && (!self->tasks.empty() || self->closing.load());
        });
        if (self->tasks.empty()) {
            break;
        }
        // Busy before the task leaves the list: a sync() caller never sees the queue idle while
        // a task submitted before it still waits or runs. A caller that borrowed the queue in
        // between wakes the thread again when it gives it back.
        bool idle = false;
        if (!self->busy.compare_exchange_strong(idle, true)) {
            continue;
        }
        std::function<void()> task = std::move(self->tasks.front());
        self->tasks.pop_front();
        self->queued.fetch_sub(1);
        lock.unlock();
        // A task that throws fails alone: the queue reports it and goes on with the next.
        runGuarded(task, self->where.c_str());
        task = nullptr; // release what the task captured before taking the lock again
        self->busy.store(false);
        lock.lock();
    }
    lock.unlock();
    tlCurrent = nullptr;
}

SerialQueue::SerialQueue(std::string label)
    : impl_(std::make_shared<Impl>(std::move(label), this)) {
    impl_->thread = std::thread([impl = impl_] { Impl::run(impl); });
}

SerialQueue::~SerialQueue() {
    impl_->owner.store(nullptr, std::memory_order_release);
    {
        const std::lock_guard lock(impl_->mutex);
        impl_->closing.store(true);
    }
    impl_->wake.notify_one();
    if (tlCurrent == impl_.get()) {
        impl_->thread.detach();
    } else {
        impl_->thread.join();
    }
}

const std::string& SerialQueue::label() const noexcept {
    return impl_->label;
}

void SerialQueue::async(std::function<void()> task) {
    {
        const std::lock_guard lock(impl_->mutex);
        impl_->tasks.push_back(std::move(task));
        impl_->queued.fetch_add(1);
    }
    impl_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    if (isCurrent()) {
        task();
        return;
    }
    if (tryBorrow()) {
        // The queue was idle: run the task here, as the queue, and spare two thread switches.
        // The queue's thread starts nothing while the task runs.
        struct Return {
            Impl& impl;
            void* previous;
            ~Return() {
                tlCurrent = previous;
                impl.busy.store(false);
                if (impl.queued.load() != 0 || impl.closing.load()) {
                    // Through the lock, so that the thread is either asleep and woken, or has
                    // not yet looked and will see the queue idle.
                    { const std::lock_guard lock(impl.mutex); }
                    impl.wake.notify_one();
                }
            }
        } giveBack{*impl_, tlCurrent};
        tlCurrent = impl_.get();
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
    async([&] {
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        // Notify under the lock: the waiter may return and destroy these the moment it sees done.
        const std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    if (error) {
        std::rethrow_exception(error);
    }
}

bool SerialQueue::tryBorrow() {
    // A task submitted before this call is counted, or already holds the queue busy, or is done.
    // One submitted at the same time may run before or after the caller's: either order is
    // right for tasks that no order relates.
    if (impl_->queued.load() != 0 || impl_->closing.load()) {
        return false;
    }
    bool idle = false;
    return impl_->busy.compare_exchange_strong(idle, true);
}

bool SerialQueue::isCurrent() const noexcept {
    return tlCurrent == impl_.get();
}

SerialQueue* SerialQueue::current() noexcept {
    auto* impl = static_cast<Impl*>(tlCurrent);
    return impl != nullptr ? impl->owner.load(std::memory_order_acquire) : nullptr;
}

void SerialQueue::setSpecific(const void* key, void* value) {
    const std::lock_guard lock(impl_->specificsMutex);
    auto& entries = impl_->specifics;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first == key) {
            if (value != nullptr) {
                it->second = value;
            } else {
                entries.erase(it);
            }
            return;
        }
    }
    if (value != nullptr) {
        entries.emplace_back(key, value);
    }
}

void* SerialQueue::specific(const void* key) const {
    const std::lock_guard lock(impl_->specificsMutex);
    for (const auto& [k, v] : impl_->specifics) {
        if (k == key) {
            return v;
        }
    }
    return nullptr;
}

void* SerialQueue::currentSpecific(const void* key) {
    const auto* impl = static_cast<const Impl*>(tlCurrent);
    if (impl == nullptr) {
        return nullptr;
    }
    const std::lock_guard lock(impl->specificsMutex);
    for (const auto& [k, v] : impl->specifics) {
        if (k == key) {
            return v;
        }
    }
    return nullptr;
}

} // namespace platform
