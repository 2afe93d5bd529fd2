#pragma once

#include "support/json/JSONError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace json {

class JSONDecimal;
class JSONValue;

// A set of byte values.
class ByteSet {
public:
    constexpr explicit ByteSet(std::string_view bytes) {
        for (const char c : bytes) {
            members_[static_cast<unsigned char>(c)] = true;
        }
    }
    [[nodiscard]] constexpr bool contains(unsigned char byte) const { return members_[byte]; }

private:
    std::array<bool, 256> members_{};
};

// What the comment scanners raise on a comment that does not end properly.
class DataScannerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read position over a buffer of bytes that the scanner owns. The scan methods match bytes
// at the position; each returns false and leaves the position where it was when it does not
// match. Texts they hand out are the matched bytes, which must decode as UTF-8.
class DataScanner {
public:
    DataScanner() = default;
    explicit DataScanner(std::string data) { setData(std::move(data)); }
    DataScanner(const DataScanner&) = delete;
    DataScanner& operator=(const DataScanner&) = delete;

    // Replaces the bytes and moves to their start.
    void setData(std::string data);
    [[nodiscard]] const std::string& data() const noexcept { return data_; }
    [[nodiscard]] std::uint64_t length() const noexcept {
        return static_cast<std::uint64_t>(end_ - start_);
    }

    [[nodiscard]] std::uint64_t scanLocation() const noexcept {
        return static_cast<std::uint64_t>(current_ - start_);
    }
    // Moves the position; a location past the end moves to the end.
    void setScanLocation(std::uint64_t location) noexcept;
    [[nodiscard]] std::uint64_t bytesRemaining() const noexcept {
        return static_cast<std::uint64_t>(end_ - current_);
    }
    [[nodiscard]] bool isAtEnd() const noexcept { return current_ >= end_; }

    // The characters of numbers: digits, "e", "E", "-", "+" and ".".
    [[nodiscard]] static const ByteSet& numberCharacters() noexcept;

    // The byte at the position, or -1 at the end.
    [[nodiscard]] int currentCharacter() const noexcept { return current_ < end_ ? *current_ : -1; }
    // The byte at the position, moving past it; -1 at the end.
    int scanCharacter() noexcept { return current_ < end_ ? *current_++ : -1; }
    // Moves past the byte when it is `character`.
    bool scanCharacter(char character) noexcept;
    // Moves past space, tab, line feed, vertical tab, form feed and carriage return.
    void skipWhitespace() noexcept;

    // Matches the bytes of `text` exactly.
    bool scanUTF8String(std::string_view text, std::string* out);
    bool scanString(std::string_view text, std::string* out) { return scanUTF8String(text, out); }
    // The longest run of bytes in the set; false when it is empty.
    bool scanCharactersFromSet(const ByteSet& set, std::string* out);
    // The bytes up to the first occurrence of `text`; false when it does not occur.
    bool scanUpToString(std::string_view text, std::string* out);
    // The bytes up to the first byte in the set; false when none follows.
    bool scanUpToCharactersFromSet(const ByteSet& set, std::string* out);
    // The run of number characters as a number: an exact decimal when it holds a point, else
    // a signed integer (its leading integer part) when it holds a minus sign, else an unsigned
    // integer read with the C library's automatic base (a leading 0 means octal); integers
    // stop at the first byte that is not a digit and saturate at their range. False for an
    // empty run and for a run with a point but no digit before an exponent.
    bool scanNumber(JSONValue* out);
    // The run of number characters as an exact decimal (its leading decimal number).
    bool scanDecimalNumber(JSONDecimal* out);
    // The next `length` bytes; false when fewer remain.
    bool scanDataOfLength(std::uint64_t length, std::string* out);
    // The rest of the bytes, decoded as UTF-8 (none when they do not decode), and as bytes.
    [[nodiscard]] std::optional<std::string> remainingString() const;
    [[nodiscard]] std::string_view remainingData() const noexcept {
        return {reinterpret_cast<const char*>(current_), static_cast<std::size_t>(end_ - current_)};
    }

    // After "/*", the comment's text up to "*/", moving past the end. False when no comment
    // starts here; throws DataScannerException for an unterminated or nested comment.
    bool scanCStyleComment(std::string* out);
    // After "//", the comment's text up to the first line-end byte (LF, FF, CR or 0x85) or
    // the end, moving past all line-end bytes that follow.
    bool scanCPlusPlusStyleComment(std::string* out);

    // Line feed and carriage return bytes before the position (a CR LF pair counts twice).
    [[nodiscard]] std::uint64_t lineOfScanLocation() const noexcept;
    // The position for an error: line, character (the bytes since the last line-end byte, or
    // the location when there is none), location and a snippet of the bytes around it.
    [[nodiscard]] JSONScanLocation userInfoForScanLocation() const;

protected:
    // Takes bytes that are known to be well-formed UTF-8, so that texts are cut from them
    // without checking each again.
    void setValidatedData(std::string data);
    // Reads the caller's bytes, known to be well-formed UTF-8, in place: they must stay as
    // they are until other data is set.
    void borrowValidatedData(std::string_view data);
    // Whether the bytes decode as UTF-8.
    [[nodiscard]] bool decodes(const unsigned char* begin, const unsigned char* end) const {
        return validUTF8_ || checkUTF8(begin, end);
    }
    [[nodiscard]] static bool checkUTF8(const unsigned char* begin, const unsigned char* end);
    void resetPointers() noexcept;
    // The number rule of scanNumber over one run of number characters.
    [[nodiscard]] static bool numberFromRun(const unsigned char* begin, const unsigned char* end,
                                            JSONValue& out);

    std::string data_;
    const unsigned char* start_ = nullptr;
    const unsigned char* end_ = nullptr;
    const unsigned char* current_ = nullptr;
    bool validUTF8_ = false;
};

} // namespace json
