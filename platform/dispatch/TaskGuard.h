#pragma once

#include <functional>
#include <string>

namespace platform {

// The last guard at the top of every thread and queued task the program owns. An exception
// that leaves a thread's top ends the process, so the top catches whatever the standard
// library or Qt may throw, reports it once with what was being done, and lets the thread go
// on with its next piece of work.

// Told of each escaped exception: `where` says what was being done, `what` describes the
// exception. Called on the thread that caught it; it must not throw.
using TaskFailureReporter = void (*)(const char* where, const char* what);

// Binds the reporter; nullptr restores the default, which writes one line to standard
// error. The program binds the logging library here.
void setTaskFailureReporter(TaskFailureReporter reporter) noexcept;

// The exception in flight, described as "type: what()"; its type's name alone. Only inside a
// catch handler.
[[nodiscard]] std::string describeCurrentException() noexcept;
[[nodiscard]] std::string currentExceptionTypeName() noexcept;

// Reports the exception in flight with `where`. Only inside a catch handler.
void reportTaskFailure(const char* where) noexcept;

// Runs the task and reports what it lets out; false when it threw.
template <class Task>
bool runGuarded(Task&& task, const char* where) noexcept {
    try {
        std::forward<Task>(task)();
        return true;
    } catch (...) {
        reportTaskFailure(where);
    }
    return false;
}

} // namespace platform
