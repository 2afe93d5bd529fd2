/*
 * Turns numbers and bytes into text, splits text into pieces and copies it into fixed buffers,
 * without consulting the process locale. The integer functions share one to_chars template, and
 * the encoders and the hex dump share the hex tables at the top. Results depend on the arguments
 * alone except in the tokenizer, which falls back on per-thread state when the caller passes no
 * save slot or no buffer.
 */
#include "core/libcommon/StringUtils.h"

#include <algorithm>
#include <charconv>

namespace fwk {
namespace {

template <typename Int>
std::string Decimal(Int value) {
    // 24 bytes hold the longest 64-bit result, a minus sign and 19 digits, so to_chars cannot run
    // out of room. It writes no terminating zero, so result.ptr marks the end.
    char text[24] = {};
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The C locale's white space, independent of whatever locale the process runs in.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsPrintable(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

} // namespace

std::string IntToString(std::int32_t value) {
    return Decimal(value);
}
std::string Int64ToString(std::int64_t value) {
    return Decimal(value);
}
std::string UInt32ToString(std::uint32_t value) {
    return Decimal(value);
}

void Split(const std::string& source, const std::string& delimiter, std::vector<std::string>& out) {
    if (source.empty()) {
        return;
    }
    if (delimiter.empty()) {
        out.push_back(source);
        return;
    }
    std::size_t start = 0;
    for (std::size_t found = source.find(delimiter); found != std::string::npos;
         found = source.find(delimiter, start)) {
        out.push_back(source.substr(start, found - start));
        // Steps over the whole delimiter, so matches never overlap: "a,,b" split at "," gives "a",
        // "" and "b".
        start = found + delimiter.size();
    }
    out.push_back(source.substr(start));
}

std::string FormEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A plain char may be negative, and shifting it would index before the hex table; as
        // unsigned, byte 0xE9 gives "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 0x0f];
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c)) {
            out += ch;
        } else {
            out += '%';
            out += kLowerHex[c >> 4];
            out += kLowerHex[c & 0x0f];
        }
    }
    return out;
}

char* NextToken(const char* text, const char** save, char* buffer, std::size_t size) {
    // Kept per thread: one shared buffer would let two threads overwrite each other's token.
    thread_local const char* sharedSave = nullptr;
    thread_local char sharedBuffer[256];
    if (!save) {
        save = &sharedSave;
    }
    if (!buffer) {
        buffer = sharedBuffer;
        size = sizeof sharedBuffer;
    }
    if (size == 0) {
        return nullptr;
    }
    const char* p = text;
    if (p) {
        *save = p;
    } else {
        p = *save;
        if (!p) {
            return nullptr;
        }
    }
    while (*p != '\0' && IsSpace(*p)) {
        ++p;
    }
    if (*p == '\0') {
        *save = nullptr;
        return nullptr;
    }
    std::size_t length = 0;
    const auto keep = [&](char c) {
        // Holds one byte back for the terminating zero. Characters that do not fit are dropped
        // while the scan goes on, so the next call starts after the whole token and not in its
        // middle.
        if (length + 1 < size) {
            buffer[length++] = c;
        }
    };
    // Quotes may open and close inside a token: ab"c d"e f gives "abc de", then "f". A bare pair
    // of quotes gives an empty token, not null.
    bool quoted = false;
    for (;;) {
        const char c = *p;
        if (c == '\0') {
            *save = nullptr;
            break;
        }
        if (!quoted && IsSpace(c)) {
            *save = p + 1;
            break;
        }
        ++p;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\') {
            // A backslash at the very end has nothing to quote; the terminator is not
            // copied and never stepped over.
            if (*p != '\0') {
                keep(*p);
                ++p;
            }
        } else {
            keep(c);
        }
    }
    buffer[length] = '\0';
    return buffer;
}

std::string HexDump(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    for (std::size_t offset = 0; offset < length; offset += 16) {
        const std::size_t count = std::min<std::size_t>(16, length - offset);
        char position[24] = {};
        const auto written = std::to_chars(position, position + sizeof position, offset, 16);
        const auto digits = static_cast<std::size_t>(written.ptr - position);
        // Four digits are a minimum: offset 0x10 shows as 0010, while 0x12340 keeps its five
        // digits.
        if (digits < 4) {
            out.append(4 - digits, '0');
        }
        out.append(position, written.ptr);
        for (std::size_t i = 0; i < count; ++i) {
            out += ' ';
            out += kLowerHex[bytes[offset + i] >> 4];
            out += kLowerHex[bytes[offset + i] & 0x0f];
        }
        // Lines the text column up with that of a full line: 5 bytes leave 11 missing, so 3 + 33 =
        // 36 spaces follow.
        out.append(3 + 3 * (16 - count), ' ');
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char c = bytes[offset + i];
            out += IsPrintable(c) ? static_cast<char>(c) : '.';
        }
        out += '\n';
    }
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void CopyCut(char* field, std::size_t size, std::string_view text) {
    if (size == 0) {
        return;
    }
    std::size_t length = std::min(text.size(), size - 1);
    // text[length] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // lies inside a character, so it moves back to the lead byte, which is then left out too. The
    // bytes 61 C3 A9 in a field of 3 start with length 2, step back over A9 to 1, and leave "a".
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    text.copy(field, length);
    field[length] = '\0';
}

} // namespace fwk
