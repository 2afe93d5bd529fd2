#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace json {

inline constexpr std::string_view kJSONScannerErrorDomain = "kJSONScannerErrorDomain";
inline constexpr std::string_view kJSONDeserializerErrorDomain = "JSONDeserializerErrorDomain";
inline constexpr std::string_view kJSONSerializerErrorDomain = "TODO_DOMAIN";

enum class JSONScannerErrorCode : int {
    CouldNotDecodeData = -12,
    CouldNotScanObject = -15,
    DictionaryStartCharacterMissing = -101,
    DictionaryKeyScanFailed = -102,
    DictionaryKeyNotTerminated = -103,
    DictionaryValueScanFailed = -104,
    DictionaryKeyValuePairNoDelimiter = -105,
    DictionaryNotTerminated = -106,
    ArrayStartCharacterMissing = -201,
    ArrayValueScanFailed = -202,
    ArrayValueIsNull = -203,
    ArrayNotTerminated = -204,
    StringNotStartedWithQuote = -301,
    StringUnicodeNotDecoded = -302,
    StringUnknownEscapeCode = -303,
    StringNotTerminated = -304,
    NumberNotScannable = -401,
};

inline constexpr int kJSONDeserializerErrorNothingToDeserialize = -11;
inline constexpr int kJSONSerializerErrorCode = -1;

// Where in the scanned bytes an error arose.
struct JSONScanLocation {
    // Line feed and carriage return bytes before the location (a CR LF pair counts twice).
    std::uint64_t line = 0;
    // Column as the scanner counts it (see DataScanner::userInfoForScanLocation).
    std::uint64_t character = 0;
    // Byte offset of the location.
    std::uint64_t location = 0;
    // Up to 20 bytes on either side of the location around the marker "!HERE>!".
    std::string snippet;

    friend bool operator==(const JSONScanLocation&, const JSONScanLocation&) = default;
};

// A failure of the scanner, the deserializer or the serializer: its domain text, its signed
// code, a description (empty where the failure has none) and, for scanner errors, where it
// arose.
struct JSONError {
    std::string domain;
    int code = 0;
    std::string description;
    std::optional<JSONScanLocation> scanLocation;
};

// The description of a scanner error code; empty for codes the scanner does not use.
[[nodiscard]] std::string_view scannerErrorDescription(JSONScannerErrorCode code) noexcept;

// A scanner error with its description and location.
[[nodiscard]] JSONError makeScannerError(JSONScannerErrorCode code, JSONScanLocation location);

} // namespace json
