/*
 * Walks a read position over a byte buffer and cuts strings, numbers, raw bytes and comments out
 * of it. The state is three pointers: start_ and end_ bound the buffer and current_ moves between
 * them. The setters aim them at new bytes and decide, through validUTF8_, whether the scans must
 * check the text they cut. The run scans look ahead with a local pointer and store it in current_
 * only once the match is accepted. The comment scanners build on simpler scans that do move
 * current_, so they remember their entry point and put it back on failure.
 */
#include "support/json/DataScanner.h"

#include "support/json/JSONDecimal.h"
#include "support/json/JSONValue.h"
#include "support/json/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace json {

namespace {

constexpr ByteSet kWhitespace(" \t\n\v\f\r");
constexpr ByteSet kNumberCharacters("0123456789eE-+.");
constexpr ByteSet kLineEnds("\n\f\r\x85");
// How many bytes a snippet shows on either side of the location.
constexpr std::ptrdiff_t kSnippetReach = 20;

// UTF-8 bytes after the first of a character have 10 as their top two bits: 0xA9 & 0xC0 is 0x80,
// while the lead byte 0xC3 gives 0xC0.
bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

std::string_view viewOf(const unsigned char* begin, const unsigned char* end) {
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

} // namespace

void DataScanner::setData(std::string data) {
    data_ = std::move(data);
    validUTF8_ = false;
    // Has to follow the move into data_, since the old pointers refer to the previous contents.
    resetPointers();
}

void DataScanner::setValidatedData(std::string data) {
    data_ = std::move(data);
    validUTF8_ = true;
    resetPointers();
}

void DataScanner::borrowValidatedData(std::string_view data) {
    // While bytes are borrowed, data() is empty and only the pointers reach the text.
    data_.clear();
    validUTF8_ = true;
    start_ = reinterpret_cast<const unsigned char*>(data.data());
    end_ = start_ + data.size();
    current_ = start_;
}

void DataScanner::resetPointers() noexcept {
    start_ = reinterpret_cast<const unsigned char*>(data_.data());
    end_ = start_ + data_.size();
    current_ = start_;
}

void DataScanner::setScanLocation(std::uint64_t location) noexcept {
    // The clamp comes before the pointer addition, so current_ cannot pass end_ however large the
    // location is.
    current_ = start_ + std::min<std::uint64_t>(location, length());
}

const ByteSet& DataScanner::numberCharacters() noexcept {
    return kNumberCharacters;
}

bool DataScanner::scanCharacter(char character) noexcept {
    // Without the cast, a character above 0x7F would be negative where char is signed and could
    // not equal the byte.
    if (current_ < end_ && *current_ == static_cast<unsigned char>(character)) {
        ++current_;
        return true;
    }
    return false;
}

void DataScanner::skipWhitespace() noexcept {
    while (current_ < end_ && kWhitespace.contains(*current_)) {
        ++current_;
    }
}

bool DataScanner::checkUTF8(const unsigned char* begin, const unsigned char* end) {
    return isValidUTF8(viewOf(begin, end));
}

bool DataScanner::scanUTF8String(std::string_view text, std::string* out) {
    // The length test must come first, as it keeps memcmp inside the buffer.
    if (static_cast<std::size_t>(end_ - current_) < text.size() ||
        std::memcmp(current_, text.data(), text.size()) != 0) {
        return false;
    }
    if (out != nullptr) {
        *out = std::string(text);
    }
    current_ += text.size();
    return true;
}

bool DataScanner::scanCharactersFromSet(const ByteSet& set, std::string* out) {
    const unsigned char* p = current_;
    while (p < end_ && set.contains(*p)) {
        ++p;
    }
    // A set may hold only some bytes of a multi-byte character, so the run can end inside one;
    // unless the data is already validated, that fails here.
    if (p == current_ || !decodes(current_, p)) {
        return false;
    }
    if (out != nullptr) {
        *out = std::string(viewOf(current_, p));
    }
    current_ = p;
    return true;
}

bool DataScanner::scanUpToString(std::string_view text, std::string* out) {
    const std::string_view rest = remainingData();
    const std::size_t found = rest.find(text);
    // An occurrence right at the position succeeds with an empty text.
    if (found == std::string_view::npos || !decodes(current_, current_ + found)) {
        return false;
    }
    if (out != nullptr) {
        *out = std::string(rest.substr(0, found));
    }
    current_ += found;
    return true;
}

bool DataScanner::scanUpToCharactersFromSet(const ByteSet& set, std::string* out) {
    const unsigned char* p = current_;
    while (p < end_ && !set.contains(*p)) {
        ++p;
    }
    if (p == end_ || !decodes(current_, p)) {
        return false;
    }
    if (out != nullptr) {
        *out = std::string(viewOf(current_, p));
    }
    current_ = p;
    return true;
}

bool DataScanner::numberFromRun(const unsigned char* begin, const unsigned char* end,
                                JSONValue& out) {
    // A point takes precedence over a minus sign, and either counts anywhere in the run. So "1e-5"
    // has no point but a minus, and gives the signed integer 1.
    bool hasPoint = false;
    bool hasMinus = false;
    for (const unsigned char* p = begin; p < end; ++p) {
        hasPoint = hasPoint || *p == '.';
        hasMinus = hasMinus || *p == '-';
    }
    if (hasPoint) {
        std::optional<JSONDecimal> decimal = JSONDecimal::parse(viewOf(begin, end));
        if (!decimal) {
            return false;
        }
        out = JSONValue(std::move(*decimal));
        return true;
    }
    const unsigned char* p = begin;
    if (hasMinus) {
        // The leading integer part, in decimal, saturating at the range.
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) {
            negative = *p == '-';
            ++p;
        }
        // The negative range reaches one further than the positive one, so the limit depends on
        // the sign.
        const std::uint64_t limit = negative
                                        ? std::uint64_t{1} << 63
                                        : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
        std::uint64_t magnitude = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            const unsigned digit = *p - '0';
            // Tests for overflow before multiplying. With the positive limit 9223372036854775807
            // and magnitude 922337203685477580, a digit 7 still fits exactly, but for 8 the bound
            // drops to 922337203685477579 and the limit is taken. Once there, further digits keep
            // it there.
            magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
        }
        // A magnitude of 2^63 does not fit in int64_t, so it maps straight to the minimum instead
        // of being negated.
        const std::int64_t value =
            negative ? (magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int64_t>(magnitude);
        out = JSONValue(value);
        return true;
    }
    if (p < end && *p == '+') {
        ++p;
    }
    // "017" is read as 1 * 8 + 7 = 15, and "08" stops at the 8 and gives 0.
    const unsigned base = (p < end && *p == '0') ? 8 : 10;
    const char lastDigit = base == 8 ? '7' : '9';
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; p < end && *p >= '0' && *p <= lastDigit; ++p) {
        const unsigned digit = *p - '0';
        value = value > (kMax - digit) / base ? kMax : value * base + digit;
    }
    out = JSONValue(value);
    return true;
}

bool DataScanner::scanNumber(JSONValue* out) {
    const unsigned char* p = current_;
    while (p < end_ && kNumberCharacters.contains(*p)) {
        ++p;
    }
    if (p == current_) {
        return false;
    }
    JSONValue number;
    if (!numberFromRun(current_, p, number)) {
        return false;
    }
    if (out != nullptr) {
        *out = std::move(number);
    }
    // Skips the whole run, even the part the value ignores: "12e3" yields 12 and moves four bytes.
    current_ = p;
    return true;
}

bool DataScanner::scanDecimalNumber(JSONDecimal* out) {
    const unsigned char* p = current_;
    while (p < end_ && kNumberCharacters.contains(*p)) {
        ++p;
    }
    // There is no separate test for an empty run; the parser's answer decides.
    std::optional<JSONDecimal> decimal = JSONDecimal::parse(viewOf(current_, p));
    if (!decimal) {
        return false;
    }
    if (out != nullptr) {
        *out = std::move(*decimal);
    }
    current_ = p;
    return true;
}

bool DataScanner::scanDataOfLength(std::uint64_t length, std::string* out) {
    // Comparing counts first keeps a huge length from forming a pointer past the end. The bytes
    // are not checked as UTF-8, so they may be cut inside a character.
    if (bytesRemaining() < length) {
        return false;
    }
    if (out != nullptr) {
        *out = std::string(viewOf(current_, current_ + length));
    }
    current_ += length;
    return true;
}

std::optional<std::string> DataScanner::remainingString() const {
    if (!decodes(current_, end_)) {
        return std::nullopt;
    }
    return std::string(remainingData());
}

bool DataScanner::scanCStyleComment(std::string* out) {
    const unsigned char* entry = current_;
    if (!scanUTF8String("/*", nullptr)) {
        return false;
    }
    std::string text;
    if (!scanUpToString("*/", &text)) {
        current_ = entry;
        throw DataScannerException("Started to scan a C style comment but it wasn't terminated.");
    }
    if (text.find("/*") != std::string::npos) {
        current_ = entry;
        throw DataScannerException("C style comments should not be nested.");
    }
    if (!scanUTF8String("*/", nullptr)) {
        current_ = entry;
        throw DataScannerException("C style comment did not end correctly.");
    }
    if (out != nullptr) {
        *out = std::move(text);
    }
    return true;
}

bool DataScanner::scanCPlusPlusStyleComment(std::string* out) {
    const unsigned char* entry = current_;
    if (!scanUTF8String("//", nullptr)) {
        return false;
    }
    const unsigned char* p = current_;
    while (p < end_ && !kLineEnds.contains(*p)) {
        ++p;
    }
    // Text that does not decode gives false here, not an exception.
    if (!decodes(current_, p)) {
        current_ = entry;
        return false;
    }
    if (out != nullptr) {
        *out = std::string(viewOf(current_, p));
    }
    // Blank lines after the comment are swallowed too, and a comment that ends with the data needs
    // no line end.
    while (p < end_ && kLineEnds.contains(*p)) {
        ++p;
    }
    current_ = p;
    return true;
}

// Counts from the start of the buffer on each call, so the cost grows with the position. The first
// line is 0.
std::uint64_t DataScanner::lineOfScanLocation() const noexcept {
    return static_cast<std::uint64_t>(
        std::count_if(start_, current_, [](unsigned char c) { return c == '\n' || c == '\r'; }));
}

JSONScanLocation DataScanner::userInfoForScanLocation() const {
    JSONScanLocation info;
    info.location = scanLocation();
    info.line = lineOfScanLocation();
    info.character = info.location;
    for (const unsigned char* p = current_; p > start_; --p) {
        if (p[-1] == '\n' || p[-1] == '\r') {
            info.character = static_cast<std::uint64_t>(current_ - p);
            break;
        }
    }
    // Whole characters only, so that the snippet's halves decode.
    const unsigned char* before = current_ - std::min(current_ - start_, kSnippetReach);
    // A character cut by the left edge is dropped by moving forward to the next lead byte.
    while (before < current_ && isContinuationByte(*before)) {
        ++before;
    }
    const unsigned char* after = current_ + std::min(end_ - current_, kSnippetReach);
    // The right edge moves back instead; the test against end_ prevents reading beyond the buffer.
    while (after > current_ && after < end_ && isContinuationByte(*after)) {
        --after;
    }
    info.snippet =
        toValidUTF8(viewOf(before, current_)) + "!HERE>!" + toValidUTF8(viewOf(current_, after));
    return info;
}

} // namespace json
