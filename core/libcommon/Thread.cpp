#include "core/libcommon/Thread.h"

#include "platform/dispatch/TaskGuard.h"

#include <system_error>

namespace fwk {

Thread::~Thread() {
    Join();
}

bool Thread::Start() {
    if (!target_ || thread_.joinable()) {
        return false;
    }
    // A 4096-byte stack is below what Linux accepts for a thread, so the thread gets the
    // system's default stack.
    try {
        // The thread's top: what Run lets out is reported and ends the thread alone.
        thread_ = std::thread(
            [target = target_] { platform::runGuarded([target] { target->Run(); }, "a thread"); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Thread::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace fwk
