#pragma once

#include <cstddef>
#include <string>

namespace api {

// The kinds of VX_GetAppFolderPath.
// The application's folder in the user's data folder, ending in "/".
inline constexpr int kAppDataFolder = 0;
// The application's folder in the user's cache folder, ending in "/".
inline constexpr int kAppCacheFolder = 1;
// The system's temporary folder followed by the application's name, with no "/" after it.
inline constexpr int kAppTemporaryFolder = 2;

// The folder of the kind (see above), created with its missing parents for the owner only
// when it does not exist; a folder that cannot be made is not reported. Returns the path's
// length + 1 and copies the path with its NUL into the buffer when the buffer is given and
// that fits in size, so a caller may ask with a null buffer first. An unknown kind returns 0
// and writes nothing.
std::size_t VX_GetAppFolderPath(int kind, char* buffer, std::size_t size);

// The same folder, made as above, as a string; empty for an unknown kind.
[[nodiscard]] std::string AppFolderPath(int kind);

} // namespace api
