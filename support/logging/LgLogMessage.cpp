#include "support/logging/LgLogMessage.h"

#include "platform/dispatch/SerialQueue.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

std::uint32_t currentThreadNumber() {
    thread_local const auto number = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return number;
}

// Asking the system for the thread's name costs a system call; the name is asked once per
// thread and again at most once a second, so that a renamed thread shows its new name soon.
// Kept in plain characters, which stay readable while the thread's objects are destroyed at its
// end (their destructors may log).
const char* currentThreadName(LgLogMessage::TimePoint now) {
    thread_local char name[32] = {};
    thread_local LgLogMessage::TimePoint asked{};
    thread_local bool known = false;
    if (!known || now < asked || now - asked >= std::chrono::seconds(1)) {
        if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) {
            name[0] = '\0';
        }
        asked = now;
        known = true;
    }
    return name;
}

} // namespace

LgLogMessage::LgLogMessage(std::string logMsg, int level, int flag, int context, const char* file,
                           const char* function, int line, std::optional<std::string> tag,
                           int options, TimePoint timestamp)
    : logLevel_(level), logFlag_(flag), logContext_(context), logMsg_(std::move(logMsg)),
      timestamp_(timestamp), file_(file), function_(function), lineNumber_(line),
      machThreadID_(currentThreadNumber()), threadName_(currentThreadName(timestamp)),
      tag_(std::move(tag)), options_(options) {
    if ((options & kCopyFile) != 0 && file != nullptr) {
        fileStorage_ = file;
        file_ = fileStorage_.c_str();
    }
    if ((options & kCopyFunction) != 0 && function != nullptr) {
        functionStorage_ = function;
        function_ = functionStorage_.c_str();
    }
    if (const platform::SerialQueue* queue = platform::SerialQueue::current();
        queue != nullptr && !queue->label().empty()) {
        queueLabel_ = queue->label();
    }
}

std::string LgLogMessage::threadID() const {
    char text[16];
    std::snprintf(text, sizeof text, "%x", machThreadID_);
    return text;
}

std::optional<std::string> LgLogMessage::fileName() const {
    return fileNameOfPath(file_);
}

std::optional<std::string> LgLogMessage::methodName() const {
    if (function_ == nullptr) {
        return std::nullopt;
    }
    return std::string(function_);
}

std::optional<std::string> LgLogMessage::fileNameOfPath(const char* path) {
    if (path == nullptr) {
        return std::nullopt;
    }
    // One pass, noting the last "/" and the last ".".
    const char* lastSlash = nullptr;
    const char* lastDot = nullptr;
    const char* end = path;
    for (; *end != '\0'; ++end) {
        if (*end == '/') {
            lastSlash = end;
        } else if (*end == '.') {
            lastDot = end;
        }
    }
    const char* begin = lastSlash != nullptr ? lastSlash + 1 : path;
    const char* stop = lastDot != nullptr && lastDot >= begin ? lastDot : end;
    return std::string(begin, stop);
}
