#include "platform/dispatch/MainQueue.h"

#include "platform/dispatch/MainThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace platform {
namespace {

// Stands in until something is bound: remembers the first thread that asks as the
// main thread and refuses to post, since nothing would ever run the task.
class UnboundMainQueue final : public MainQueue {
public:
    void post(std::function<void()>) override {
        std::fputs("platform::postToMain: no main queue is bound\n", stderr);
        std::abort();
    }
    bool isMainThread() const override { return std::this_thread::get_id() == main_; }

private:
    std::thread::id main_ = std::this_thread::get_id();
};

std::atomic<MainQueue*> bound{nullptr};
// Posts hold it shared while they use the bound queue; binding holds it alone, so that once
// bindMainQueue returns no other thread is still inside the queue it replaced.
std::shared_mutex& bindGuard() {
    static std::shared_mutex guard;
    return guard;
}
// Set by the first bind: from then on an unbound queue means the application has let its
// loop go (it is ending), not that it forgot to bind one.
std::atomic<bool> everBound{false};

MainQueue& unbound() {
    static UnboundMainQueue queue;
    return queue;
}

} // namespace

MainQueue& mainQueue() {
    MainQueue* q = bound.load(std::memory_order_acquire);
    return q ? *q : unbound();
}

void bindMainQueue(MainQueue* queue) {
    const std::unique_lock lock(bindGuard());
    if (queue != nullptr) {
        everBound.store(true, std::memory_order_release);
    }
    bound.store(queue, std::memory_order_release);
    // After the store: a thread that reads the new count asks the new queue.
    detail::mainQueueBindings.fetch_add(1, std::memory_order_acq_rel);
}

bool postToMain(std::function<void()> task) {
    {
        const std::shared_lock lock(bindGuard());
        if (MainQueue* q = bound.load(std::memory_order_acquire)) {
            q->post(std::move(task));
            return true;
        }
        if (!everBound.load(std::memory_order_acquire)) {
            unbound().post(std::move(task));
        }
    }
    // Late: a background queue (a socket still closing, say) reports after the application
    // unbound its loop. Nothing would run the task; it is dropped here, off the lock, since
    // what it holds may take a while to let go.
    task = nullptr;
    return false;
}

} // namespace platform
