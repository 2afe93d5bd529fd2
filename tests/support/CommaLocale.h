#pragma once

// Header-only so that the tests of other libraries that write numbers for the wire can use it
// too.

#include "tests/support/TempFolder.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace qvtest {

// Makes a locale whose decimal separator is "," the process's numeric locale for the life of
// the object: the system's own de_DE when it has one, else one compiled into a temporary
// folder. active() is false when neither could be had.
class CommaLocale final {
public:
    CommaLocale() {
        if (use("de_DE.UTF-8") || use("de_DE.utf8")) {
            return;
        }
        folder_.emplace("qv-locale");
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + folder_->path() + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) {
            return;
        }
        if (const char* old = std::getenv("LOCPATH")) {
            oldLocPath_ = old;
        }
        ::setenv("LOCPATH", folder_->path().c_str(), 1);
        use("de_DE.UTF-8");
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (folder_) {
            if (oldLocPath_) {
                ::setenv("LOCPATH", oldLocPath_->c_str(), 1);
            } else {
                ::unsetenv("LOCPATH");
            }
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    [[nodiscard]] bool active() const { return active_; }

private:
    bool use(const char* name) {
        active_ = std::setlocale(LC_NUMERIC, name) != nullptr &&
                  std::strcmp(std::localeconv()->decimal_point, ",") == 0;
        return active_;
    }

    bool active_ = false;
    std::optional<TempFolder> folder_;
    std::optional<std::string> oldLocPath_;
};

} // namespace qvtest
