#pragma once

#include <cstddef>
#include <cstdint>

namespace vexilon {

// What the connection layer accepts from a peer before it reserves memory or keeps bytes.
// Far above anything a real server sends; a peer beyond them is broken or hostile, and the
// connection is closed with a logged reason.

// A packet body or an HTTP response body ("content-length"), and an inflated body ("os").
inline constexpr std::int64_t kMaxBodyLength = 16 * 1024 * 1024;
// One command, status or header line.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;
// All header lines of one packet or response together.
inline constexpr std::size_t kMaxHeaderBytes = 256 * 1024;
// Header lines of one packet; real packets carry about ten.
inline constexpr std::size_t kMaxHeaderLines = 1024;
// A body is reserved up to this size at first and grows as its bytes arrive.
inline constexpr std::size_t kInitialBodyReserve = 64 * 1024;
// Chunked packets being joined at once, and their bytes together; the oldest goes first.
inline constexpr std::size_t kMaxPartialPackets = 64;
inline constexpr std::size_t kMaxPartialBytes = 32 * 1024 * 1024;

} // namespace vexilon
