#include "platform/dispatch/MainThread.h"

#include "platform/dispatch/MainQueue.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

bool isMainThread() {
    // Asked on every main-thread entry point, often many times per message: the main thread
    // remembers that it is main until another queue is bound, instead of asking the queue
    // (a virtual call and a thread-id comparison, or Qt's own lookup) each time. A "no" is
    // not remembered: the Qt queue says "yes" only once its application exists.
    thread_local std::uint64_t mainUnder = 0;
    const std::uint64_t binding = mainQueueBinding();
    if (mainUnder == binding) {
        return true;
    }
    if (!mainQueue().isMainThread()) {
        return false;
    }
    mainUnder = binding;
    return true;
}

void mainThreadViolation(const char* function, const char* file, int line) {
    std::fprintf(stderr, "%s(%d): %s must run on the main thread\n", file, line, function);
    std::abort();
}

} // namespace platform
