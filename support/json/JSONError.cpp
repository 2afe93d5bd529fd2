/*
 * Turns a scanner error code into fixed English text and packs code, text and location into the
 * one error value that the scanner's public calls hand out.
 */
#include "support/json/JSONError.h"

#include <utility>

namespace json {

// The views point at string literals, so they stay valid for the whole run and nothing is
// allocated.
std::string_view scannerErrorDescription(JSONScannerErrorCode code) noexcept {
    using C = JSONScannerErrorCode;
    // Without a default label, a compiler that checks enum switches can point out an enumerator
    // added without a text.
    switch (code) {
    case C::CouldNotDecodeData:
        return "Could not scan data. Data wasn't encoded properly?";
    case C::CouldNotScanObject:
        return "Could not scan object. Character not a valid JSON character.";
    case C::DictionaryStartCharacterMissing:
        return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case C::DictionaryKeyScanFailed:
        return "Could not scan dictionary. Failed to scan a key.";
    case C::DictionaryKeyNotTerminated:
        return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case C::DictionaryValueScanFailed:
        return "Could not scan dictionary. Failed to scan a value.";
    // Input that ends right after a value, such as {"a":1, gets this code too, because the scanner
    // looks for a comma or a closing brace there.
    case C::DictionaryKeyValuePairNoDelimiter:
        return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
    case C::DictionaryNotTerminated:
        return "Could not scan dictionary. Dictionary not terminated by a '}' character.";
    case C::ArrayStartCharacterMissing:
        return "Could not scan array. Array not started by a '[' character.";
    case C::ArrayValueScanFailed:
        return "Could not scan array. Could not scan a value.";
    // Arises when a null object is set and an element yields no value, as the misspelt word in
    // [nul] does.
    case C::ArrayValueIsNull:
        return "Could not scan array. Value is NULL.";
    case C::ArrayNotTerminated:
        return "Could not scan array. Array not terminated by a ']' character.";
    case C::StringNotStartedWithQuote:
        return "Could not scan string constant. String not started by a '\"' character.";
    case C::StringUnicodeNotDecoded:
        return "Could not scan string constant. Unicode character could not be decoded.";
    case C::StringUnknownEscapeCode:
        return "Could not scan string constant. Unknown escape code.";
    case C::StringNotTerminated:
        return "Could not scan string constant. No terminating double quote character.";
    case C::NumberNotScannable:
        return "Could not scan number constant.";
    }
    // Reached only by a number cast to the enum that matches no enumerator, such as 0.
    return {};
}

JSONError makeScannerError(JSONScannerErrorCode code, JSONScanLocation location) {
    JSONError error;
    error.domain = std::string(kJSONScannerErrorDomain);
    // A scoped enum needs the cast; NumberNotScannable becomes -401.
    error.code = static_cast<int>(code);
    error.description = std::string(scannerErrorDescription(code));
    error.scanLocation = std::move(location);
    return error;
}

} // namespace json
