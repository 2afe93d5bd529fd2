#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// MD5 message digest (RFC 1321). Used for login challenge digests, the stored password
// digest, avatar cache names and contact hashes; never for anything that needs strength.

struct MD5Context {
    // Bytes absorbed so far, low and high 32-bit halves.
    uint32_t count[2] = {};
    uint32_t state[4] = {};
    uint8_t buffer[64] = {};
};

inline constexpr std::size_t kMD5DigestSize = 16;
// 32 hexadecimal digits and the terminating zero byte.
inline constexpr std::size_t kMD5HexSize = 33;

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const void* data, std::size_t length);
void MD5Final(MD5Context& context, std::span<uint8_t, kMD5DigestSize> digest);

// One-shot digest; a negative length digests nothing.
void MD5Digest(const void* data, int length, std::span<uint8_t, kMD5DigestSize> digest);

// One-shot digest as 32 lower-case hexadecimal digits and a zero byte. The text is set to
// empty first (when size allows a byte at all) and written only when all 33 bytes fit;
// returns whether it was written.
bool MD5HexDigest(const void* data, int length, char* text, std::size_t size);

// The same digest text as a string.
[[nodiscard]] std::string MD5HexDigest(std::string_view data);
