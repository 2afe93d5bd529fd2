#include "platform/dispatch/SerialQueue.h"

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
    explicit Impl(std::string name, SerialQueue* queue) : label(std::move(name)), owner(queue) {}

    const std::string label;
    std::atomic<SerialQueue*> owner;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool closing = false;
    // A task runs: on the queue's thread, or borrowed by a sync() caller on its own thread.
    bool busy = false;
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
        self->wake.wait(lock,
                        [&] { return !self->busy && (!self->tasks.empty() || self->closing); });
        if (self->tasks.empty()) {
            break;
        }
        std::function<void()> task = std::move(self->tasks.front());
        self->tasks.pop_front();
        self->busy = true;
        lock.unlock();
        task();
        task = nullptr; // release what the task captured before taking the lock again
        lock.lock();
        self->busy = false;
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
        impl_->closing = true;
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
                bool more = false;
                {
                    const std::lock_guard lock(impl.mutex);
                    impl.busy = false;
                    more = !impl.tasks.empty() || impl.closing;
                }
                if (more) {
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
    const std::lock_guard lock(impl_->mutex);
    if (impl_->busy || !impl_->tasks.empty() || impl_->closing) {
        return false;
    }
    impl_->busy = true;
    return true;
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
