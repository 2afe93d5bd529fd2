#include "platform/dispatch/MainQueue.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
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
    bound.store(queue, std::memory_order_release);
}

void postToMain(std::function<void()> task) {
    mainQueue().post(std::move(task));
}

} // namespace platform
