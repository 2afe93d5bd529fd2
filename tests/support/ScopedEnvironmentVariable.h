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

} // namespace qvtest
