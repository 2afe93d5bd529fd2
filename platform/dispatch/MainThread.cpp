#include "platform/dispatch/MainThread.h"

#include "platform/dispatch/MainQueue.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

bool isMainThread() {
    return mainQueue().isMainThread();
}

void mainThreadViolation(const char* function, const char* file, int line) {
    std::fprintf(stderr, "%s(%d): %s must run on the main thread\n", file, line, function);
    std::abort();
}

} // namespace platform
