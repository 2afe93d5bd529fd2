#include "core/libcommon/Thread.h"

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
        thread_ = std::thread([target = target_] { target->Run(); });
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
