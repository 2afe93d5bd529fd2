#pragma once

#include <string>
#include <string_view>

namespace platform {

// The application's own folders under the user's XDG base folders. Every folder path is
// absolute and ends in "/". Nothing here creates a folder unless MakeFolder is called.
class Paths final {
public:
    enum class Kind {
        // $XDG_DATA_HOME, else ~/.local/share: conversation history, client state.
        Data,
        // $XDG_CACHE_HOME, else ~/.cache: avatars and other fetched images.
        Cache,
        // $XDG_CONFIG_HOME, else ~/.config: settings.
        Config,
        // $XDG_STATE_HOME, else ~/.local/state: log files.
        State,
    };

    static constexpr std::string_view kApplicationName = "quorvane";

    Paths() = delete;

    // The base folder of the kind followed by "quorvane/". A base variable that is not an
    // absolute path is ignored, as the XDG rules require.
    [[nodiscard]] static std::string Folder(Kind kind);

    // The log folder: the state folder followed by "log/".
    [[nodiscard]] static std::string LogFolder();

    // The system's temporary folder: $TMPDIR when absolute, else "/tmp/".
    [[nodiscard]] static std::string TemporaryFolder();

    // Creates the folder and every missing folder above it, readable by the owner only
    // (0700); folders that exist keep their mode. True when the folder exists afterwards.
    static bool MakeFolder(std::string_view path);

    // Tests: every base folder is then a folder under root ("<root>/data/", "<root>/cache/",
    // "<root>/config/", "<root>/state/", "<root>/tmp/") whatever the environment says. An
    // empty root returns to the environment.
    static void SetRootOverride(std::string root);
};

} // namespace platform
