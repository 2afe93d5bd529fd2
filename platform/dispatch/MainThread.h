#pragma once

// QV_ASSERT_MAIN_THREAD(): main-thread-only entry points state it on their first line. In
// debug builds, and in every build that also builds the tests, a call from any other thread
// ends the process with a message naming the entry point; elsewhere it costs nothing.

namespace platform {

// Whether the calling thread is the main thread, as the bound main queue tells it: the Qt
// binding's application thread, a test queue's own thread, or (before anything is bound)
// the thread that first asked.
[[nodiscard]] bool isMainThread();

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
