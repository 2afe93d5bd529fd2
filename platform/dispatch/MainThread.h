#pragma once

// QV_ASSERT_MAIN_THREAD(): main-thread-only entry points state it on their first line. In
// debug builds, and in every build that also builds the tests, a call from any other thread
// ends the process with a message naming the entry point; elsewhere it costs nothing.

#include <atomic>
#include <cstdint>

namespace platform {

namespace detail {

// Raised by every bindMainQueue. The bound queue's answer for a thread holds while it stays
// bound, so a thread that found itself main under one binding is main until the next.
extern std::atomic<std::uint64_t> mainQueueBindings;
// The binding under which the calling thread last found itself main; 0 for none.
extern thread_local constinit std::uint64_t mainUnderBinding;
// Asks the bound queue, and remembers a "yes". A "no" is not remembered: the Qt queue says
// "yes" only once its application exists.
[[nodiscard]] bool askMainQueue();

} // namespace detail

// Whether the calling thread is the main thread, as the bound main queue tells it: the Qt
// binding's application thread, a test queue's own thread, or (before anything is bound)
// the thread that first asked. Asked on every main-thread entry point, many times per
// message, so the usual answer is one comparison, not a call to the queue.
[[nodiscard]] inline bool isMainThread() {
    return detail::mainUnderBinding == detail::mainQueueBindings.load(std::memory_order_acquire) ||
           detail::askMainQueue();
}

// Writes the entry point and its place to standard error and aborts.
[[noreturn]] void mainThreadViolation(const char* function, const char* file, int line);

} // namespace platform

#if !defined(NDEBUG) || defined(QV_ASSERT_THREADS)
#define QV_ASSERT_MAIN_THREAD()                                                                    \
    do {                                                                                           \
        if (!::platform::isMainThread()) {                                                         \
            ::platform::mainThreadViolation(__func__, __FILE__, __LINE__);                         \
        }                                                                                          \
    } while (false)
#else
#define QV_ASSERT_MAIN_THREAD()                                                                    \
    do {                                                                                           \
    } while (false)
#endif
