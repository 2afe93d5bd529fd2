/*
 * Turns a folder kind into a path, creating the folder on the way, and offers the result as a
 * string or through a caller's buffer.
 */
#include "core/api/ApiFolders.h"

#include "platform/foundation/Paths.h"

#include <cstring>

namespace api {

// An unknown kind returns before the folder is made, so the empty path never reaches MakeFolder.
std::string AppFolderPath(int kind) {
    std::string path;
    switch (kind) {
    case kAppDataFolder:
        path = platform::Paths::Folder(platform::Paths::Kind::Data);
        break;
    case kAppCacheFolder:
        path = platform::Paths::Folder(platform::Paths::Kind::Cache);
        break;
    case kAppTemporaryFolder:
        path = platform::Paths::TemporaryFolder();
        path.append(platform::Paths::kApplicationName);
        break;
    default:
        return {};
    }
    // A failure shows when the caller opens a file there; the path is useful all the same.
    platform::Paths::MakeFolder(path);
    return path;
}

std::size_t VX_GetAppFolderPath(int kind, char* buffer, std::size_t size) {
    const std::string path = AppFolderPath(kind);
    if (path.empty()) {
        return 0;
    }
    // Counts the NUL. A buffer that is too small stays untouched, so compare the result with size
    // before reading it.
    const std::size_t needed = path.size() + 1;
    if (buffer != nullptr && needed <= size) {
        std::memcpy(buffer, path.c_str(), needed);
    }
    return needed;
}

} // namespace api
