#pragma once

#include <cstdint>

// Little-endian 32-bit words and rotation, as the digest and the stream cipher read them.
namespace fwk {

constexpr std::uint32_t RotateLeft32(std::uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

inline std::uint32_t LoadLittleEndian32(const void* bytes) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline void StoreLittleEndian32(std::uint8_t* p, std::uint32_t value) {
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
    p[2] = std::uint8_t(value >> 16);
    p[3] = std::uint8_t(value >> 24);
}

} // namespace fwk
