#pragma once

#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/CompressionError.h"
#include "support/webrequests/WRHeaders.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace webrequests {

// A point in time: seconds since 1970-01-01 UTC.
using WRDate = double;

// A character set by its IANA name ("ISO-8859-1", "UTF-8").
using WRStringEncoding = std::string;
inline constexpr const char* kWRISOLatin1Encoding = "ISO-8859-1";
inline constexpr const char* kWRUTF8Encoding = "UTF-8";

// Error codes of the request domain.
enum WRRequestErrorCode : long long {
    kWRConnectionFailureErrorType = 1,
    kWRRequestTimedOutErrorType = 2,
    kWRAuthenticationErrorType = 3,
    kWRRequestCancelledErrorType = 4,
    kWRUnableToCreateRequestErrorType = 5,
    kWRInternalErrorWhileBuildingRequestType = 6,
    kWRInternalErrorWhileApplyingCredentialsType = 7,
    kWRFileManagementError = 8,
    kWRTooMuchRedirectionErrorType = 9,
    kWRUnhandledExceptionError = 10,
    kWRCompressionError = 11,
};

// The class-level helpers of the request class: user agent, MIME types, Base64, content
// types, HTTP dates, expiry, file removal. Stateless but for the kept user-agent text.
class WRHTTPUtilities final {
public:
    WRHTTPUtilities() = delete;

    // "Name version (X11; Linux major.minor.patch; locale)" from the application's name and
    // version and the running kernel; none without an application name (computed again at
    // the next call then). Once computed the text is kept; a set text replaces it and none
    // makes it be computed again.
    [[nodiscard]] static std::optional<std::string> defaultUserAgentString();
    static void setDefaultUserAgentString(std::optional<std::string> text);

    // None when nothing exists at the path; else the type registered for its extension, or
    // "application/octet-stream".
    [[nodiscard]] static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);

    // Standard alphabet with "=" padding, no line breaks.
    [[nodiscard]] static std::string base64forData(std::span<const std::uint8_t> data);
    [[nodiscard]] static std::string base64forText(std::string_view text);

    // Splits a "Content-Type" value into its type and the encoding its charset names. Outputs
    // stay as they were where the value says nothing (or names an unknown charset).
    static void parseMimeType(std::string* mimeType, WRStringEncoding* encoding,
                              const std::optional<std::string>& contentType);

    // The encoding known under an IANA name, in its canonical spelling; none when unknown.
    [[nodiscard]] static std::optional<WRStringEncoding> encodingForName(std::string_view name);

    // The bytes decoded from the encoding into UTF-8; none for an unknown encoding.
    [[nodiscard]] static std::optional<std::string> decode(std::span<const std::uint8_t> bytes,
                                                           const WRStringEncoding& encoding);
    // The UTF-8 text in the encoding; none for an unknown encoding.
    [[nodiscard]] static std::optional<Bytes> encode(std::string_view text,
                                                     const WRStringEncoding& encoding);

    // "Wed, 09 Jun 2021 10:18:14 GMT", also without the weekday and without the seconds; none
    // for any other layout.
    [[nodiscard]] static std::optional<WRDate> dateFromRFC1123String(std::string_view text);
    // The same date written as "Wed, 09 Jun 2021 10:18:14 GMT".
    [[nodiscard]] static std::string rfc1123StringFromDate(WRDate date);

    // When a response expires: now + maxAge when it is not 0, else now + the "max-age" of its
    // "Cache-Control", else its "Expires" date; none without any of them.
    [[nodiscard]] static std::optional<WRDate>
    expiryDateForResponseHeaders(const WRHeaders& headers, double maxAge);

    // True when nothing is at the path or it was removed; otherwise a code 8 error.
    static bool removeFileAtPath(const std::string& path, WRError* error);

    // Seconds since 1970 as the bound clock tells.
    [[nodiscard]] static WRDate now();

    // An error of the request domain.
    [[nodiscard]] static WRError requestError(long long code, std::string description,
                                              std::shared_ptr<const WRError> underlying = nullptr);
};

// Lower-case ASCII copy.
[[nodiscard]] std::string wrLowercase(std::string_view text);
// The text without leading and trailing white space.
[[nodiscard]] std::string_view wrTrim(std::string_view text);

} // namespace webrequests
