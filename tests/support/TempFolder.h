#pragma once

// Header-only and free of project libraries, so that tests of the lowest layers can use it
// without linking the rest of the test support.

#include <gtest/gtest.h>

#include <stdlib.h> // mkdtemp

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qvtest {

// A folder of its own under the temporary folder, removed with everything in it at the end.
class TempFolder final {
public:
    explicit TempFolder(std::string_view prefix = "qv-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no temporary folder";
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

} // namespace qvtest
