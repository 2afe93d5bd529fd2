/*
 * Turns the exception in flight into text and hands it to one process-wide reporter, or to
 * standard error when none is bound. reportTaskFailure() gets the text from
 * describeCurrentException(), which takes the type from the C++ ABI and the message by rethrowing.
 * Running out of memory while building the text gives an empty string, which the report replaces
 * with a fixed phrase.
 */
#include "platform/dispatch/TaskGuard.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace platform {
namespace {

void writeToStandardError(const char* where, const char* what) {
    std::fprintf(stderr, "%s let an exception out: %s\n", where, what);
}

std::atomic<TaskFailureReporter> boundReporter{nullptr};

// The demangled name of the type in flight, or the raw name when it cannot be demangled.
std::string currentTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return "unknown exception";
    }
    int status = 0;
    // The demangler returns a buffer from malloc, so free, not delete, has to release it.
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type->name());
}

} // namespace

void setTaskFailureReporter(TaskFailureReporter reporter) noexcept {
    boundReporter.store(reporter, std::memory_order_release);
}

std::string describeCurrentException() noexcept {
    if (abi::__cxa_current_exception_type() == nullptr) {
        return "no exception";
    }
    try {
        std::string text = currentTypeName();
        try {
            // Rethrowing gives access to what(); a thrown 5 is no std::exception, so its text
            // stays "int".
            throw;
        } catch (const std::exception& failure) {
            const char* const what = failure.what();
            if (what != nullptr && *what != '\0') {
                text += ": ";
                text += what;
            }
        } catch (...) {
        }
        return text;
    } catch (...) {
        // Out of memory for the text itself.
        return {};
    }
}

std::string currentExceptionTypeName() noexcept {
    try {
        return currentTypeName();
    } catch (...) {
        return {};
    }
}

void reportTaskFailure(const char* where) noexcept {
    const std::string what = describeCurrentException();
    const char* const place = where != nullptr ? where : "a task";
    const char* const text = what.empty() ? "an exception" : what.c_str();
    // Pairs with the release store in setTaskFailureReporter(): what the binding thread prepared
    // beforehand is visible to the reporter.
    const TaskFailureReporter reporter = boundReporter.load(std::memory_order_acquire);
    try {
        (reporter != nullptr ? reporter : &writeToStandardError)(place, text);
    } catch (...) {
        // An exception leaving this noexcept function would end the process, so a throwing
        // reporter falls back to standard error.
        writeToStandardError(place, text);
    }
}

} // namespace platform
