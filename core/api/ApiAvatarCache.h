#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Q {
class Contactable;
} // namespace Q

namespace api {

// The argument of "Connection/GetQuorvaneAvatar": fetch the contactable's avatar of the
// given id at the given edge length in pixels.
struct AvatarFetchRequest {
    Q::Contactable* contactable = nullptr;
    std::int32_t avatarId = 0;
    std::int32_t size = 0;
};

// The edge length in pixels of the avatar that VX_RequestLargeAvatar asks for.
inline constexpr std::int32_t kLargeAvatarSize = 214;

// The avatar cache file of an account (its hash: 32 hexadecimal digits) and a cache name
// (a contact's decimal id, "group" and a group's decimal id, or a user name): the
// application's cache folder (made when missing), the hash, "." and the MD5 of the cache
// name in 32 lower-case hexadecimal digits. The file name is thus never taken from the
// cache name itself. Empty when the hash is not 32 hexadecimal digits.
[[nodiscard]] std::string AvatarCachePath(std::string_view accountHash, std::string_view cacheName);

// AvatarCachePath into the buffer: returns the path's length + 1 and copies the path with
// its NUL when the buffer is given and that fits in size. A hash that is not 32 hexadecimal
// digits, or a null cache name, returns 0 and leaves an empty text in a buffer of size 1 or
// more.
std::size_t VX_GetAvatarCachePath(const char* accountHash, const char* cacheName, char* buffer,
                                  std::size_t size);

// Reads the cached image file, or with sideFile its side file (the path followed by ".group"
// when isGroup, else ".user"). Returns the file's size, 0 when it cannot be opened or read
// or is not a regular file. With a buffer, up to size bytes from the file's start are copied
// into it; a return above size tells that the buffer held only the beginning.
std::size_t VX_ReadCachedAvatar(const char* accountHash, const char* cacheName, void* buffer,
                                std::size_t size, bool sideFile, bool isGroup);

// Asks for the contact's or group's avatar at kLargeAvatarSize through
// "Connection/GetQuorvaneAvatar", naming the avatar id that the cache's side file holds (0
// when there is none). Nothing when the object has no avatar or the setting
// "Display/ShowAvatars" (default 1) is 0.
void VX_RequestLargeAvatar(Q::Contactable* contactable);

} // namespace api
