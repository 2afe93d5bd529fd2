#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// The text encodings that JSON input may arrive in.
enum class StringEncoding : std::uint8_t {
    None,
    UTF8,
    UTF16LittleEndian,
    UTF16BigEndian,
    UTF32LittleEndian,
    UTF32BigEndian,
    ISOLatin1,
};

// The encoding of JSON text from the zero bytes among its first four bytes (JSON text starts
// with an ASCII character, so UTF-16 and UTF-32 show zeros in fixed places). Shorter input
// and every other pattern are UTF-8; a byte-order mark is not treated specially. A string
// that opens with NULs looks wide in its first bytes; it is UTF-8 unless its last character
// also reads as an ASCII one in that width.
[[nodiscard]] StringEncoding detectJSONEncoding(std::string_view bytes) noexcept;

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF.
[[nodiscard]] bool isValidUTF8(std::string_view bytes) noexcept;

// The text re-encoded as UTF-8; none when the bytes are not well formed in the encoding
// (an odd length of UTF-16, a lone surrogate, a code point out of range, ...).
[[nodiscard]] std::optional<std::string> convertToUTF8(std::string_view bytes,
                                                       StringEncoding encoding);

// Decodes the sequence that starts at byte `at`: its length, or 0 when it is malformed. With
// `allowSurrogates` the three-byte forms of lone UTF-16 surrogates decode as well.
[[nodiscard]] std::size_t decodeUTF8Sequence(std::string_view bytes, std::size_t at,
                                             char32_t& codePoint, bool allowSurrogates) noexcept;

// The bytes with every sequence that does not decode replaced by U+FFFD, for texts that are
// only shown (error snippets).
[[nodiscard]] std::string toValidUTF8(std::string_view bytes);

// Writes one code point of up to 21 bits, or one lone UTF-16 surrogate, in (generalised) UTF-8
// at `out`, which has room for four bytes; returns the end of what it wrote.
inline unsigned char* writeUTF8(unsigned char* out, char32_t c) noexcept {
    if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Appends one code point, or one lone UTF-16 surrogate, in (generalised) UTF-8.
void appendUTF8(std::string& out, char32_t codePoint);

// The UTF-16 code units of a JSON string value: UTF-8 in which a lone surrogate may stand
// in its three-byte form. Bytes that do not decode become U+FFFD.
[[nodiscard]] std::u16string toUTF16(std::string_view text);

} // namespace json
