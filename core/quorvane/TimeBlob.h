#pragma once

#include <sys/time.h>

#include <array>
#include <cstdint>
#include <span>

// The 16 bytes in which the conversation tables keep a time: seconds since the epoch as a
// signed 64-bit little-endian integer, microseconds as a signed 32-bit little-endian integer,
// then 4 padding bytes (written as zeros, ignored when read).
using TimeBlob = std::array<std::uint8_t, 16>;

[[nodiscard]] TimeBlob EncodeTimeBlob(const timeval& time);

// A blob of any other length than 16 bytes reads as time 0.
[[nodiscard]] timeval DecodeTimeBlob(std::span<const std::uint8_t> bytes);
