#pragma once

#include <cstdint>

namespace webrequests {

// How much of a response a request takes into memory. Far above any real answer, they stop a
// server (or a gzip body a thousand times its size) from taking the process's memory. Bodies
// downloaded to a file are not bound by them.
struct WRResponseLimits {
    // Body bytes kept in memory, as they came or inflated while they arrive.
    std::uint64_t bodyInMemory = 64ULL * 1024 * 1024;
    // Bytes that inflating a gzip body held in memory may give.
    std::uint64_t inflatedBody = 64ULL * 1024 * 1024;
    // A proxy auto-configuration file, from the network or from disk.
    std::uint64_t pacFile = 1024ULL * 1024;

    friend bool operator==(const WRResponseLimits&, const WRResponseLimits&) = default;
};

} // namespace webrequests
