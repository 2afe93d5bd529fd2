#include "core/api/ApiAvatarCache.h"

#include "core/api/ApiFolders.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Commands.h"
#include "core/api/Contactable.h"
#include "core/libcommon/Md5.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace api {

namespace {

constexpr std::size_t kHashDigits = 32;
// The side file holds a short decimal avatar id; more than this is never looked at.
constexpr std::size_t kSideFileRead = 127;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The hash becomes part of a file name: only hexadecimal digits can never leave the folder.
bool isAccountHash(std::string_view hash) {
    return hash.size() == kHashDigits && std::all_of(hash.begin(), hash.end(), isHexDigit);
}

// Reads up to size bytes from the start of the file into buffer (when given); returns the
// file's size, or 0 when it is not a readable regular file.
std::size_t readFile(const std::string& path, void* buffer, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat info {};
    std::size_t fileSize = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        fileSize = static_cast<std::size_t>(info.st_size);
    }
    const std::size_t wanted = buffer != nullptr ? std::min(fileSize, size) : 0;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::read(fd, out + done, wanted - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Shrunk or unreadable under our feet: report it as missing.
            fileSize = 0;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return fileSize;
}

// The decimal number at the start of the text as the C library's atoi reads it, held to the
// range of a 32-bit int.
std::int32_t leadingInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

std::string AvatarCachePath(std::string_view accountHash, std::string_view cacheName) {
    if (!isAccountHash(accountHash)) {
        return {};
    }
    std::string path = AppFolderPath(kAppCacheFolder);
    path.append(accountHash);
    path.push_back('.');
    path.append(MD5HexDigest(cacheName));
    return path;
}

std::size_t VX_GetAvatarCachePath(const char* accountHash, const char* cacheName, char* buffer,
                                  std::size_t size) {
    const std::string path = accountHash != nullptr && cacheName != nullptr
                                 ? AvatarCachePath(accountHash, cacheName)
                                 : std::string();
    if (path.empty()) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    const std::size_t needed = path.size() + 1;
    if (buffer != nullptr && needed <= size) {
        std::memcpy(buffer, path.c_str(), needed);
    }
    return needed;
}

std::size_t VX_ReadCachedAvatar(const char* accountHash, const char* cacheName, void* buffer,
                                std::size_t size, bool sideFile, bool isGroup) {
    if (accountHash == nullptr || cacheName == nullptr) {
        return 0;
    }
    std::string path = AvatarCachePath(accountHash, cacheName);
    if (path.empty()) {
        return 0;
    }
    if (sideFile) {
        path.append(isGroup ? ".group" : ".user");
    }
    return readFile(path, buffer, size);
}

void VX_RequestLargeAvatar(Q::Contactable* contactable) {
    if (contactable == nullptr || !contactable->hasAvatar ||
        VX_GetSettingInt("Display/ShowAvatars", 1) == 0) {
        return;
    }
    const bool isGroup = contactable->isGroup();
    const std::string cacheName =
        (isGroup ? "group" : "") + std::to_string(static_cast<long long>(contactable->id));

    VX_SERVICEDATA account;
    VX_GetServiceInfo(contactable->service(), &account);

    std::array<char, kSideFileRead + 1> sideText{};
    const std::size_t read = VX_ReadCachedAvatar(account.szHash, cacheName.c_str(), sideText.data(),
                                                 kSideFileRead, true, isGroup);
    sideText[std::min(read, kSideFileRead)] = '\0';

    AvatarFetchRequest request;
    request.contactable = contactable;
    request.avatarId = read > 0 ? leadingInt(sideText.data()) : 0;
    request.size = kLargeAvatarSize;
    call<commands::GetQuorvaneAvatar>(request);
}

} // namespace api
