#pragma once

#include <memory>
#include <string>

namespace webrequests {

// An error as the HTTP library reports it: a domain, a signed code within it, a description
// for the user and, where a lower layer failed first, that layer's error.
struct WRError {
    std::string domain;
    long long code = 0;
    std::string description;
    std::shared_ptr<const WRError> underlying;
};

inline constexpr const char* kWRHTTPRequestErrorDomain = "WRHTTPRequestErrorDomain";
inline constexpr const char* kWRPosixErrorDomain = "PosixErrorDomain";

// The request class's code for a failed compression or decompression.
inline constexpr long long kWRCompressionErrorCode = 11;

// A compression failure (code 11) with the given text and, optionally, its cause.
[[nodiscard]] WRError compressionError(std::string description,
                                       std::shared_ptr<const WRError> underlying = nullptr);

// A failed system call: the errno value and the system's text for it.
[[nodiscard]] WRError posixError(int errnoValue);

// Stores the error where the caller asked for it; a null slot means the caller does not care.
inline void setError(WRError* slot, WRError error) {
    if (slot != nullptr) {
        *slot = std::move(error);
    }
}

} // namespace webrequests
