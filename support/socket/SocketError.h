#pragma once

#include <string>

namespace socketlib {

// An error as the socket reports it: a domain, a code within it, a description and, for failed
// system calls, the step that failed.
struct SocketError {
    std::string domain;
    int code = 0;
    std::string description;
    std::string failureReason;

    friend bool operator==(const SocketError&, const SocketError&) = default;
};

inline constexpr const char* kDispatchSocketErrorDomain = "DispatchSocketErrorDomain";
inline constexpr const char* kPosixErrorDomain = "PosixErrorDomain";
inline constexpr const char* kNetDBErrorDomain = "kCFStreamErrorDomainNetDB";
inline constexpr const char* kSSLErrorDomain = "kCFStreamErrorDomainSSL";

enum class DispatchSocketErrorCode : int {
    NoError = 0,
    BadConfig = 1,
    BadParam = 2,
    ConnectTimeout = 3,
    ReadTimeout = 4,
    WriteTimeout = 5,
    ReadMaxedOut = 6,
    Closed = 7,
    Other = 8,
};

[[nodiscard]] SocketError socketError(DispatchSocketErrorCode code, std::string description);
[[nodiscard]] SocketError connectTimeoutError();
[[nodiscard]] SocketError readTimeoutError();
[[nodiscard]] SocketError writeTimeoutError();
[[nodiscard]] SocketError readMaxedOutError();
[[nodiscard]] SocketError closedError();

// A failed system call: code errno, the system's text for it, and the step as failure reason.
[[nodiscard]] SocketError systemError(int errnoValue, std::string reason);

// A failed name resolution, from the resolver's own (glibc) code. The code is given in the
// resolver numbering the rest of the system expects (all positive: 1 address family, 2 try
// again, 3 bad flags, 4 non-recoverable failure, 5 family, 6 memory, 7 no data, 8 no name,
// 9 service, 10 socket type, 11 system, 13 protocol, 14 overflow); the text is the resolver's.
[[nodiscard]] SocketError resolverError(int gaiCode);
[[nodiscard]] int resolverErrorCode(int gaiCode);

// A failed TLS handshake or transfer: code the TLS status (TLSStatus.h).
[[nodiscard]] SocketError tlsError(int status);

} // namespace socketlib
