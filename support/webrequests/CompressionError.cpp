#include "support/webrequests/CompressionError.h"

#include <cstring>

namespace webrequests {

WRError compressionError(std::string description, std::shared_ptr<const WRError> underlying) {
    return WRError{kWRHTTPRequestErrorDomain, kWRCompressionErrorCode, std::move(description),
                   std::move(underlying)};
}

WRError posixError(int errnoValue) {
    char buffer[256] = {};
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = ::strerror_r(errnoValue, buffer, sizeof buffer);
    return WRError{kWRPosixErrorDomain, errnoValue, text != nullptr ? text : "", nullptr};
}

} // namespace webrequests
