#include "support/logging/LgLog.h"

#include "platform/dispatch/Group.h"
#include "platform/dispatch/SerialQueue.h"
#include "support/logging/ConsoleLog.h"
#include "support/logging/LogFormat.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>

namespace {

// Marks the logging queue and every logger queue, so that code can tell that it runs inside
// the logging machinery.
const char kMachineryKey = 0;
char machineryMark = 0;

constexpr std::ptrdiff_t kMaxMessagesInFlight = 1000;

// The text of a message that its caller waits for is made in a buffer of the thread's own,
// which serves message after message, so that such a log call allocates nothing once the buffer
// has grown. The storage of a rare long text is not kept.
constexpr std::size_t kKeptTextCapacity = 4096;
// Set when the buffer is destroyed at the thread's end: destructors of other thread-local or
// static objects that run later may still log, and then make their texts without it. Trivially
// destructible, so that it can be read at any time.
thread_local bool threadTextGone = false;
struct ThreadText {
    ThreadText() = default;
    ThreadText(const ThreadText&) = delete;
    ThreadText& operator=(const ThreadText&) = delete;
    ~ThreadText() { threadTextGone = true; }
    std::string text;
};
thread_local ThreadText threadText;

struct LgLoggerNode {
    std::shared_ptr<LgLogger> logger;
    std::shared_ptr<platform::SerialQueue> loggerQueue;
};

struct RegisteredClass {
    std::string name;
    LgLog::LevelGetter getter = nullptr;
    LgLog::LevelSetter setter = nullptr;
};

struct State {
    State() {
        loggers.reserve(4);
        loggingQueue.setSpecific(&kMachineryKey, &machineryMark);
        numProcessors = std::max(1U, std::thread::hardware_concurrency());
        std::atexit([] { LgLog::applicationWillTerminate(); });
    }

    platform::SerialQueue loggingQueue{"logging.core"};
    platform::Group loggingGroup;
    // Taken and given back without a lock or a system call while the bound is far.
    std::counting_semaphore<kMaxMessagesInFlight> queueSemaphore{kMaxMessagesInFlight};
    std::atomic<unsigned> numProcessors{1};
    std::vector<LgLoggerNode> loggers; // touched only on loggingQueue

    std::mutex classesMutex;
    std::vector<RegisteredClass> classes;
};

State& state() {
    // Never freed: messages may still be logged while the process exits.
    static auto* instance = new State();
    return *instance;
}

// A logger that throws must not take the core down or leave the group unbalanced.
template <class Call>
void callLogger(LgLogger& logger, const char* what, Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        logging::consoleLog("LgLog: %s of %s failed: %s", what, logger.loggerName().c_str(),
                            error.what());
    } catch (...) {
        logging::consoleLog("LgLog: %s of %s failed", what, logger.loggerName().c_str());
    }
}

// A queued message gives its place in flight back once it is written; a caller that waits for
// its message took none (see deliverAndWait).
enum class InFlight { Counted, Waited };

void deliver(State& s, const LgLogMessage& message, InFlight inFlight) {
    // The place goes back however the delivery ends (the queue reports what it lets out):
    // a lost place would in the end hold every logging thread.
    struct GiveBack {
        State& state;
        InFlight inFlight;
        ~GiveBack() {
            if (inFlight == InFlight::Counted) {
                state.queueSemaphore.release();
            }
        }
    } const giveBack{s, inFlight};
    // One after the other on one processor (or for one logger, where it is the same thing);
    // in parallel otherwise.
    if (s.numProcessors.load(std::memory_order_relaxed) == 1 || s.loggers.size() == 1) {
        for (const auto& node : s.loggers) {
            node.loggerQueue->sync([&] {
                callLogger(*node.logger, "logMessage", [&] { node.logger->logMessage(message); });
            });
        }
    } else {
        for (const auto& node : s.loggers) {
            s.loggingGroup.enter();
            node.loggerQueue->async([&s, &message, logger = node.logger.get()] {
                callLogger(*logger, "logMessage", [&] { logger->logMessage(message); });
                s.loggingGroup.leave();
            });
        }
        // The node list and the message stay alive: this queue does nothing else meanwhile.
        s.loggingGroup.wait();
    }
}

// What a log call does on a thread outside the logging machinery; false on the machinery,
// where waiting would wait for this very thread (or, at the bound, for the messages that
// this thread still has to write).
bool mayQueue(const LgLogMessage& message) {
    if (LgLog::isOnLoggingMachinery()) {
        logging::consoleLog("%s", message.logMsg().c_str());
        return false;
    }
    return true;
}

// Delivers and returns once every logger has written the message.
void deliverAndWait(const LgLogMessage& message) {
    if (!mayQueue(message)) {
        return;
    }
    // The bound on messages in flight keeps queued messages from piling up; a caller that
    // waits holds its message itself and queues behind them anyway, so it takes no place.
    State& s = state();
    s.loggingQueue.sync([&] { deliver(s, message, InFlight::Waited); });
}

void removeNode(State& s, std::vector<LgLoggerNode>::iterator node) {
    node->loggerQueue->async([logger = node->logger] {
        callLogger(*logger, "willRemoveLogger", [&] { logger->willRemoveLogger(); });
    });
    s.loggers.erase(node);
}

} // namespace

platform::SerialQueue& LgLog::loggingQueue() {
    return state().loggingQueue;
}

bool LgLog::isOnLoggingMachinery() {
    return platform::SerialQueue::currentSpecific(&kMachineryKey) != nullptr;
}

void LgLog::addLogger(std::shared_ptr<LgLogger> logger) {
    if (!logger) {
        return;
    }
    State& s = state();
    s.loggingQueue.async([&s, logger = std::move(logger)] {
        std::shared_ptr<platform::SerialQueue> queue = logger->loggerQueue();
        if (!queue) {
            queue = std::make_shared<platform::SerialQueue>(logger->loggerName());
        }
        queue->setSpecific(&kMachineryKey, &machineryMark);
        s.loggers.push_back(LgLoggerNode{logger, queue});
        queue->async(
            [logger] { callLogger(*logger, "didAddLogger", [&] { logger->didAddLogger(); }); });
    });
}

void LgLog::removeLogger(const std::shared_ptr<LgLogger>& logger) {
    if (!logger) {
        return;
    }
    State& s = state();
    s.loggingQueue.async([&s, logger] {
        const auto node = std::find_if(s.loggers.begin(), s.loggers.end(),
                                       [&](const LgLoggerNode& n) { return n.logger == logger; });
        if (node != s.loggers.end()) {
            removeNode(s, node);
        }
    });
}

void LgLog::removeAllLoggers() {
    State& s = state();
    s.loggingQueue.async([&s] {
        for (const auto& node : s.loggers) {
            node.loggerQueue->async([logger = node.logger] {
                callLogger(*logger, "willRemoveLogger", [&] { logger->willRemoveLogger(); });
            });
        }
        s.loggers.clear();
    });
}

void LgLog::log(bool asynchronous, int level, int flag, int context, const char* file,
                const char* function, int line, std::optional<std::string> tag, const char* format,
                ...) {
    va_list args;
    va_start(args, format);
    logv(asynchronous, level, flag, context, file, function, line, std::move(tag), format, args);
    va_end(args);
}

void LgLog::logv(bool asynchronous, int level, int flag, int context, const char* file,
                 const char* function, int line, std::optional<std::string> tag, const char* format,
                 va_list args) {
    if (format == nullptr) {
        return;
    }
    if (asynchronous) {
        queueLogMessage(std::make_shared<const LgLogMessage>(logging::formatLogText(format, args),
                                                             level, flag, context, file, function,
                                                             line, std::move(tag), 0),
                        true);
        return;
    }
    // Taken out while in use: a message logged meanwhile on this thread (by a logger that runs
    // here) finds the buffer empty and makes its own.
    std::string text = threadTextGone ? std::string() : std::exchange(threadText.text, {});
    text.clear();
    logging::appendLogText(text, format, args);
    // The caller waits until the loggers have written it, so the message can live here.
    LgLogMessage message(std::move(text), level, flag, context, file, function, line,
                         std::move(tag), 0);
    deliverAndWait(message);
    text = std::move(message).takeLogMsg();
    if (!threadTextGone && text.capacity() <= kKeptTextCapacity) {
        threadText.text = std::move(text);
    }
}

void LgLog::queueLogMessage(std::shared_ptr<const LgLogMessage> message, bool asynchronously) {
    if (!message) {
        return;
    }
    if (!asynchronously) {
        deliverAndWait(*message);
        return;
    }
    if (!mayQueue(*message)) {
        return;
    }
    State& s = state();
    s.queueSemaphore.acquire();
    s.loggingQueue.async(
        [&s, message = std::move(message)] { deliver(s, *message, InFlight::Counted); });
}

void LgLog::flushLog() {
    if (isOnLoggingMachinery()) {
        assert(!"LgLog::flushLog called from the logging queue or a logger's queue");
        return;
    }
    State& s = state();
    s.loggingQueue.sync([&s] {
        for (const auto& node : s.loggers) {
            s.loggingGroup.async(*node.loggerQueue, [logger = node.logger.get()] {
                callLogger(*logger, "flush", [&] { logger->flush(); });
            });
        }
        s.loggingGroup.wait();
    });
}

void LgLog::applicationWillTerminate() {
    flushLog();
}

void LgLog::registerClass(std::string name, LevelGetter lgLogLevel, LevelSetter lgSetLogLevel) {
    if (lgLogLevel == nullptr || lgSetLogLevel == nullptr) {
        return;
    }
    State& s = state();
    const std::lock_guard lock(s.classesMutex);
    for (auto& entry : s.classes) {
        if (entry.name == name) {
            entry.getter = lgLogLevel;
            entry.setter = lgSetLogLevel;
            return;
        }
    }
    s.classes.push_back(RegisteredClass{std::move(name), lgLogLevel, lgSetLogLevel});
}

bool LgLog::isRegisteredClass(std::string_view name) {
    State& s = state();
    const std::lock_guard lock(s.classesMutex);
    return std::any_of(s.classes.begin(), s.classes.end(),
                       [&](const RegisteredClass& entry) { return entry.name == name; });
}

std::vector<std::string> LgLog::registeredClassNames() {
    State& s = state();
    const std::lock_guard lock(s.classesMutex);
    std::vector<std::string> names;
    names.reserve(s.classes.size());
    for (const auto& entry : s.classes) {
        names.push_back(entry.name);
    }
    return names;
}

int LgLog::logLevelForClassWithName(std::string_view name) {
    LevelGetter getter = nullptr;
    {
        State& s = state();
        const std::lock_guard lock(s.classesMutex);
        for (const auto& entry : s.classes) {
            if (entry.name == name) {
                getter = entry.getter;
            }
        }
    }
    return getter != nullptr ? getter() : -1;
}

void LgLog::setLogLevelForClassWithName(int level, std::string_view name) {
    LevelSetter setter = nullptr;
    {
        State& s = state();
        const std::lock_guard lock(s.classesMutex);
        for (const auto& entry : s.classes) {
            if (entry.name == name) {
                setter = entry.setter;
            }
        }
    }
    if (setter != nullptr) {
        setter(level);
    }
}

void LgLog::setNumProcessors(unsigned count) {
    state().numProcessors.store(std::max(1U, count), std::memory_order_relaxed);
}
