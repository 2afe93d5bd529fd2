/*
 * Builds the SocketError values that describe a failure, one function for each kind. The domain
 * tells how to read the code: the socket's own enumeration, errno, the resolver numbering or a TLS
 * status. The functions keep no state and only return a value, leaving it to the caller to act on
 * it.
 */
#include "support/socket/SocketError.h"

#include <netdb.h>

#include <cstring>
#include <utility>

namespace socketlib {

// The timeout, length and closed errors below go through here, so they share one domain. The
// failure reason stays empty, since only systemError names a failed step.
SocketError socketError(DispatchSocketErrorCode code, std::string description) {
    return SocketError{
        kDispatchSocketErrorDomain, static_cast<int>(code), std::move(description), {}};
}

SocketError connectTimeoutError() {
    return socketError(DispatchSocketErrorCode::ConnectTimeout,
                       "Attempt to connect to host timed out");
}

SocketError readTimeoutError() {
    return socketError(DispatchSocketErrorCode::ReadTimeout, "Read operation timed out");
}

SocketError writeTimeoutError() {
    return socketError(DispatchSocketErrorCode::WriteTimeout, "Write operation timed out");
}

SocketError readMaxedOutError() {
    return socketError(DispatchSocketErrorCode::ReadMaxedOut,
                       "Read operation reached set maximum length");
}

SocketError closedError() {
    return socketError(DispatchSocketErrorCode::Closed, "Socket closed by remote peer");
}

SocketError systemError(int errnoValue, std::string reason) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    // The text may point into the local buffer; it is copied into the description string before
    // the buffer goes out of scope.
    return SocketError{kPosixErrorDomain, errnoValue, text, std::move(reason)};
}

int resolverErrorCode(int gaiCode) {
    switch (gaiCode) {
#ifdef EAI_ADDRFAMILY
    // Guarded because this code is an extension that the C library's headers do not define in
    // every configuration; EAI_NODATA below is treated alike.
    case EAI_ADDRFAMILY:
        return 1;
#endif
    case EAI_AGAIN:
        return 2;
    case EAI_BADFLAGS:
        return 3;
    case EAI_FAIL:
        return 4;
    case EAI_FAMILY:
        return 5;
    case EAI_MEMORY:
        return 6;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return 7;
#endif
    case EAI_NONAME:
        return 8;
    case EAI_SERVICE:
        return 9;
    case EAI_SOCKTYPE:
        return 10;
    case EAI_SYSTEM:
        return 11;
    case EAI_OVERFLOW:
        return 14;
    default:
        // Anything else is a failure the caller cannot recover from.
        return 4;
    }
}

SocketError resolverError(int gaiCode) {
    // The code is translated but the text is looked up with the original gaiCode, because
    // gai_strerror knows only the library's own numbers.
    return SocketError{kNetDBErrorDomain, resolverErrorCode(gaiCode), ::gai_strerror(gaiCode), {}};
}

// The status passes through unchanged, so the description is the same for each failure and the
// code alone tells them apart.
SocketError tlsError(int status) {
    return SocketError{
        kSSLErrorDomain, status, "The code is the secure transport's status code", {}};
}

} // namespace socketlib
