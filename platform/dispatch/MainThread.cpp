#include "platform/dispatch/MainThread.h"

#include "platform/dispatch/MainQueue.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace detail {

// Starts at 1 so that a thread's initial 0 in mainUnderBinding does not match and the queue is
// asked.
std::atomic<std::uint64_t> mainQueueBindings{1};
thread_local constinit std::uint64_t mainUnderBinding = 0;

bool askMainQueue() {
    // Read before asking: if another queue is bound meanwhile, the older number is remembered and
    // the next check asks again.
    const std::uint64_t binding = mainQueueBindings.load(std::memory_order_acquire);
    if (!mainQueue().isMainThread()) {
        return false;
    }
    mainUnderBinding = binding;
    return true;
}

} // namespace detail

void mainThreadViolation(const char* function, const char* file, int line) {
    std::fprintf(stderr, "%s(%d): %s must run on the main thread\n", file, line, function);
    std::abort();
}

} // namespace platform
