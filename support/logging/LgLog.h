#pragma once

#include "support/logging/LgLogMessage.h"
#include "support/logging/LgLogger.h"

#include <cstdarg>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SerialQueue;
}

// The logging core: hands every message, on its own serial queue "logging.core", to every
// registered logger on that logger's queue. At most 1000 messages are queued or being written
// at once; a synchronous log returns when every logger has written the message.
//
// Callable from any thread. flushLog() and synchronous logging must not be used from the
// logging queue or from a logger's queue (they would wait for themselves): a message logged
// from there goes to the console instead.
class LgLog final {
public:
    LgLog() = delete;

    [[nodiscard]] static platform::SerialQueue& loggingQueue();

    // Queue the change on the logging queue and return at once; nullptr is ignored. Adding a
    // logger twice registers it twice; removing drops its first registration.
    static void addLogger(std::shared_ptr<LgLogger> logger);
    static void removeLogger(const std::shared_ptr<LgLogger>& logger);
    static void removeAllLoggers();

    // Formats the message and queues it; with a null format nothing happens.
    static void log(bool asynchronous, int level, int flag, int context, const char* file,
                    const char* function, int line, std::optional<std::string> tag,
                    const char* format, ...) __attribute__((format(printf, 9, 10)));
    static void logv(bool asynchronous, int level, int flag, int context, const char* file,
                     const char* function, int line, std::optional<std::string> tag,
                     const char* format, va_list args) __attribute__((format(printf, 9, 0)));

    // Queues a message already built. Waits while 1000 messages are in flight; when not
    // asynchronous, also until every logger has written this one.
    static void queueLogMessage(std::shared_ptr<const LgLogMessage> message, bool asynchronously);

    // Waits until every message queued so far has reached every logger, then until every
    // logger has flushed.
    static void flushLog();

    // Called when the application terminates (also registered with atexit): flushes.
    static void applicationWillTerminate();

    // Components that expose their own log level register it here by name.
    using LevelGetter = int (*)();
    using LevelSetter = void (*)(int);
    static void registerClass(std::string name, LevelGetter lgLogLevel, LevelSetter lgSetLogLevel);
    [[nodiscard]] static bool isRegisteredClass(std::string_view name);
    // In the order of registration.
    [[nodiscard]] static std::vector<std::string> registeredClassNames();
    // -1 when no class of that name is registered.
    [[nodiscard]] static int logLevelForClassWithName(std::string_view name);
    static void setLogLevelForClassWithName(int level, std::string_view name);

    // The processor count that decides between calling loggers one after the other (1) and
    // in parallel; the host's count by default. Tests set it to run both ways.
    static void setNumProcessors(unsigned count);

    // Whether the calling code runs on the logging queue or on a registered logger's queue.
    [[nodiscard]] static bool isOnLoggingMachinery();
};
