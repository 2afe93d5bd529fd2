/*
 * Works out where the application keeps its files and creates those folders on request. A root
 * override, when set, decides every location; otherwise an absolute XDG variable wins, then a
 * folder under the home directory. Folder() adds the application name to that base, and
 * LogFolder() builds on the State folder. The override is the only shared state and is guarded by
 * a mutex, while the environment is read afresh on each call.
 */
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr mode_t kOwnerOnlyFolder = 0700;

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& rootOverride() {
    static std::string root;
    return root;
}

// Returns a copy made under the lock, so callers can go on using it while another thread sets a
// new root.
std::string currentRoot() {
    const std::lock_guard<std::mutex> lock(overrideMutex());
    return rootOverride();
}

// An empty string becomes "/", and a path that already ends in a slash is left alone.
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

// Takes the result of getenv directly, so an unset variable (null) counts as not absolute, as does
// an empty one.
bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string systemTemporaryFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); isAbsolute(tmp)) {
        return withSlash(tmp);
    }
    return "/tmp/";
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); isAbsolute(home)) {
        return withSlash(home);
    }
    // sysconf gives -1 when the system states no limit; 16384 bytes are used then.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry and signals that through a null found.
    // The strings in the entry live in buffer, so pw_dir must be copied before this function
    // returns.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && isAbsolute(found->pw_dir)) {
        return withSlash(found->pw_dir);
    }
    // Without a home the files still need somewhere to go.
    return systemTemporaryFolder();
}

struct BaseRule {
    const char* variable;
    const char* underHome;
    const char* underRoot;
};

BaseRule ruleOf(Paths::Kind kind) {
    switch (kind) {
    case Paths::Kind::Data:
        return {"XDG_DATA_HOME", ".local/share/", "data/"};
    case Paths::Kind::Cache:
        return {"XDG_CACHE_HOME", ".cache/", "cache/"};
    case Paths::Kind::Config:
        return {"XDG_CONFIG_HOME", ".config/", "config/"};
    case Paths::Kind::State:
        return {"XDG_STATE_HOME", ".local/state/", "state/"};
    }
    // Reached only by a value outside the enumerators; it is treated as Data.
    return {"XDG_DATA_HOME", ".local/share/", "data/"};
}

// With the root "/t", Cache gives "/t/cache/". Without a root, and with XDG_CACHE_HOME unset and
// HOME=/home/u, it gives "/home/u/.cache/".
std::string baseFolder(Paths::Kind kind) {
    const BaseRule rule = ruleOf(kind);
    if (const std::string root = currentRoot(); !root.empty()) {
        return withSlash(root) + rule.underRoot;
    }
    if (const char* base = std::getenv(rule.variable); isAbsolute(base)) {
        return withSlash(base);
    }
    return homeFolder() + rule.underHome;
}

} // namespace

std::string Paths::Folder(Kind kind) {
    return baseFolder(kind) + std::string(kApplicationName) + "/";
}

std::string Paths::LogFolder() {
    return Folder(Kind::State) + "log/";
}

std::string Paths::TemporaryFolder() {
    if (const std::string root = currentRoot(); !root.empty()) {
        return withSlash(root) + "tmp/";
    }
    return systemTemporaryFolder();
}

bool Paths::MakeFolder(std::string_view path) {
    if (path.empty()) {
        return false;
    }
    std::string folder(path);
    // Trailing slashes would make the loop try the same folder twice; the size check keeps "/"
    // itself intact.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    // Each folder from the top down; one that exists (ours or not) is left as it is.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        // For "/a/b" this is "/a" and then "/a/b": the search starts at 1 to skip the leading
        // slash, and on the last pass slash is npos, so substr takes the whole path.
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), kOwnerOnlyFolder) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    // EEXIST is also what mkdir reports for a plain file of that name, so only this check proves
    // that the result is a folder.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void Paths::SetRootOverride(std::string root) {
    const std::lock_guard<std::mutex> lock(overrideMutex());
    rootOverride() = std::move(root);
}

} // namespace platform
