/*
 * Backs the singleton template's checks: the template passes a type_info, and the three fault
 * functions share one helper that prints the readable class name and the fault, then aborts.
 */
#include "core/libcommon/Singleton.h"

#include "platform/dispatch/MainThread.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fwk::detail {

namespace {

std::string readableName(const std::type_info& type) {
    int status = 0;
    char* const demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // A failed demangling gives null and a nonzero status, and the mangled name is used instead.
    // The text is copied into the string here because the next line frees the buffer; freeing null
    // does nothing.
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled); // NOLINT(cppcoreguidelines-no-malloc): the demangler's own buffer
    return name;
}

[[noreturn]] void fail(const std::type_info& type, const char* fault) {
    std::fprintf(stderr, "fwk::Singleton<%s>: %s\n", readableName(type).c_str(), fault);
    std::fflush(stderr);
    std::abort();
}

} // namespace

void singletonMissing(const std::type_info& type) {
    fail(type, "Instance() before the session made the instance");
}

void singletonOffMainThread(const std::type_info& type) {
    fail(type, "Instance() off the main thread");
}

void singletonAlreadyInstalled(const std::type_info& type) {
    fail(type, "a second instance installed while one exists");
}

bool singletonOnMainThread() {
    return platform::isMainThread();
}

} // namespace fwk::detail
