#pragma once

// Header-only and free of project libraries, like TempFolder.h.

#include <stdlib.h> // setenv, unsetenv

#include <cstdlib>
#include <optional>
#include <string>

namespace qvtest {

// Restores an environment variable at the end of a scope.
class ScopedEnvironmentVariable final {
public:
    explicit ScopedEnvironmentVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            saved_ = value;
        }
    }
    ~ScopedEnvironmentVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Takes the HTTP proxy variables out of the environment for a scope, so that requests to a
// loopback test server go straight to it, and puts them back afterwards.
class ScopedNoHttpProxy final {
public:
    ScopedNoHttpProxy() {
        for (const char* name : kNames) {
            ::unsetenv(name);
        }
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    // Saved before the constructor's body clears them.
    const ScopedEnvironmentVariable saved_[4] = {
        ScopedEnvironmentVariable(kNames[0]), ScopedEnvironmentVariable(kNames[1]),
        ScopedEnvironmentVariable(kNames[2]), ScopedEnvironmentVariable(kNames[3])};
};

} // namespace qvtest
