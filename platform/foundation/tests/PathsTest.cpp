/*
 * Checks how the application's folders are derived from the environment, the home folder and a
 * root override, and how missing folders are made. Environment and override are process-wide, so a
 * scoped object puts the variables back and the fixture's destructor clears the override, even
 * when an assertion ends a test early.
 */
#include "platform/foundation/Paths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using platform::Paths;

// Sets (or, with nullopt, unsets) environment variables and puts them back afterwards.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(
        std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            // The old value is copied before apply() changes the variable, since the pointer from
            // getenv may not survive that. An unset variable is kept as nullopt, apart from an
            // empty one, so that each comes back as it was.
            saved_.emplace_back(name,
                                old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            apply(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            apply(name.c_str(), value);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void apply(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The mode bits of a path, set-id and sticky bits included, so an unexpected one fails the
// comparison. A path that cannot be examined gives 0, which matches none of the modes expected
// below.
mode_t permissions(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

class PathsTest : public ::testing::Test {
protected:
    ~PathsTest() override { Paths::SetRootOverride({}); }

    qvtest::TempFolder temp{"qv-paths"};
    // Refers into temp, so temp has to be declared first.
    const std::string& folder = temp.path();
};

// The cache variable ends in a slash and the others do not; the results still have exactly one
// slash before "quorvane" and one at the end. The log folder lies below the state folder, and the
// temporary folder gets no "quorvane" part.
TEST_F(PathsTest, FoldersFollowTheXdgVariables) {
    const ScopedEnvironment env({{"XDG_DATA_HOME", "/x/data"},
                                 {"XDG_CACHE_HOME", "/x/cache/"},
                                 {"XDG_CONFIG_HOME", "/x/config"},
                                 {"XDG_STATE_HOME", "/x/state"},
                                 {"TMPDIR", "/x/tmp"}});
    EXPECT_EQ(Paths::Folder(Paths::Kind::Data), "/x/data/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::Cache), "/x/cache/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::Config), "/x/config/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::State), "/x/state/quorvane/");
    EXPECT_EQ(Paths::LogFolder(), "/x/state/quorvane/log/");
    EXPECT_EQ(Paths::TemporaryFolder(), "/x/tmp/");
}

// Unset, empty and relative values are treated alike: "relative/cache" is ignored and the cache
// folder becomes /home/someone/.cache/quorvane/. A relative TMPDIR gives /tmp/, not a folder in
// the home.
TEST_F(PathsTest, UnsetOrRelativeVariablesFallBackToTheHomeFolder) {
    const ScopedEnvironment env({{"HOME", "/home/someone"},
                                 {"XDG_DATA_HOME", std::nullopt},
                                 {"XDG_CACHE_HOME", "relative/cache"},
                                 {"XDG_CONFIG_HOME", ""},
                                 {"XDG_STATE_HOME", std::nullopt},
                                 {"TMPDIR", "tmp"}});
    EXPECT_EQ(Paths::Folder(Paths::Kind::Data), "/home/someone/.local/share/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::Cache), "/home/someone/.cache/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::Config), "/home/someone/.config/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::State), "/home/someone/.local/state/quorvane/");
    EXPECT_EQ(Paths::TemporaryFolder(), "/tmp/");
}

TEST_F(PathsTest, RootOverrideBeatsTheEnvironmentUntilCleared) {
    // Set although the override hides them, so that the last two checks can tell a return to the
    // environment from a fallback to the home folder.
    const ScopedEnvironment env({{"XDG_DATA_HOME", "/x/data"}, {"TMPDIR", "/x/tmp"}});
    Paths::SetRootOverride(folder);
    EXPECT_EQ(Paths::Folder(Paths::Kind::Data), folder + "/data/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::Cache), folder + "/cache/quorvane/");
    EXPECT_EQ(Paths::Folder(Paths::Kind::Config), folder + "/config/quorvane/");
    EXPECT_EQ(Paths::LogFolder(), folder + "/state/quorvane/log/");
    EXPECT_EQ(Paths::TemporaryFolder(), folder + "/tmp/");

    Paths::SetRootOverride({});
    EXPECT_EQ(Paths::Folder(Paths::Kind::Data), "/x/data/quorvane/");
    EXPECT_EQ(Paths::TemporaryFolder(), "/x/tmp/");
}

TEST_F(PathsTest, MakeFolderCreatesOwnerOnlyFoldersAndKeepsExistingOnes) {
    const std::string existing = folder + "/shared";
    ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask; chmod makes it exactly 0755, whatever the umask is.
    ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);

    const std::string deep = existing + "/a/b/";
    EXPECT_TRUE(Paths::MakeFolder(deep));
    EXPECT_EQ(permissions(existing + "/a"), 0700u);
    EXPECT_EQ(permissions(existing + "/a/b"), 0700u);
    EXPECT_EQ(permissions(existing), 0755u) << "a folder that exists keeps its mode";

    EXPECT_TRUE(Paths::MakeFolder(deep)) << "making it again is fine";

    const std::string file = folder + "/file";
    // The unnamed stream is closed at the end of this statement, so the file is in place before
    // the next call.
    std::ofstream(file) << "x";
    EXPECT_FALSE(Paths::MakeFolder(file)) << "a file is in the way";
    EXPECT_FALSE(Paths::MakeFolder(file + "/below"));
    EXPECT_FALSE(Paths::MakeFolder(""));
}

} // namespace
