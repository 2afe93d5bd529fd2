#pragma once

#include "platform/dispatch/TaskGuard.h"

#include <functional>

namespace platform {

// The one door to the main thread. Background queues (sockets, logging) never touch
// main-thread state directly: they post here. The application binds this to its
// event loop; tests bind a queue they pump by hand.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs the task on the main thread, after the current event; never inline.
    virtual void post(std::function<void()> task) = 0;

    // Whether the calling thread is the main thread.
    [[nodiscard]] virtual bool isMainThread() const = 0;
};

// The bound main queue. Until one is bound, posting is an error (asserts) and
// isMainThread() answers for the thread that first asked.
MainQueue& mainQueue();

// Binds the main queue; nullptr unbinds. The caller keeps ownership and must unbind
// before the queue dies; unbinding waits for posts under way on other threads.
void bindMainQueue(MainQueue* queue);

// Posts the task to the bound queue; true when it was posted. Once a queue has been bound
// and unbound again (the application is ending), a late task is dropped (false) instead of
// ending the process; before any queue was ever bound, posting is an error (aborts).
bool postToMain(std::function<void()> task);

} // namespace platform
