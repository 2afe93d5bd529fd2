/*
 * Detects the encoding of JSON text, converts it to UTF-8, and turns UTF-8 into UTF-16 units.
 * UTF-8 is read through decodeOne, which reports a malformed sequence as length 0, and the callers
 * differ in what they do then: isValidUTF8 refuses the whole text, while toValidUTF8 and toUTF16
 * put in U+FFFD and move on by one byte. The converters from UTF-16 and UTF-32 check each code
 * point before appendUTF8 writes it, because the writer itself checks nothing. The functions share
 * no state, so they can be called in any order.
 */
#include "support/json/TextEncoding.h"

#include <cstring>

namespace json {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
bool isHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Plain char may be signed; without the cast a byte such as 0xC3 could turn negative and fail the
// range comparisons of the decoder.
unsigned byteAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// Decodes one sequence at `i`; returns its length, or 0 when it is malformed. With
// `allowSurrogates` the three-byte forms of U+D800..U+DFFF count as well formed.
std::size_t decodeOne(std::string_view bytes, std::size_t i, char32_t& out,
                      bool allowSurrogates) noexcept {
    // The index must lie inside the bytes: the loops below keep to that, and decodeUTF8Sequence
    // tests it for outside callers.
    const unsigned lead = byteAt(bytes, i);
    const std::size_t left = bytes.size() - i;
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    // The length is tested before the byte is read, so a sequence cut off by the end of the text
    // counts as malformed.
    auto continuation = [&](std::size_t k) {
        return k < left && (byteAt(bytes, i + k) & 0xC0) == 0x80;
    };
    // Leads 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the final
    // return, as stray continuation bytes do. Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(1)) {
            return 0;
        }
        out = ((lead & 0x1F) << 6) | (byteAt(bytes, i + 1) & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        out = ((lead & 0x0F) << 12) | ((byteAt(bytes, i + 1) & 0x3F) << 6) |
              (byteAt(bytes, i + 2) & 0x3F);
        // The lead alone does not rule out overlong forms: E0 80 80 would decode to 0. The output
        // is already written when 0 is returned, so callers must go by the length.
        if (out < 0x800 || (isSurrogate(out) && !allowSurrogates)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        out = ((lead & 0x07) << 18) | ((byteAt(bytes, i + 1) & 0x3F) << 12) |
              ((byteAt(bytes, i + 2) & 0x3F) << 6) | (byteAt(bytes, i + 3) & 0x3F);
        // Lead 0xF4 reaches past the last code point: F4 90 80 80 gives 0x110000 and is refused.
        if (out < 0x10000 || out > 0x10FFFF) {
            return 0;
        }
        return 4;
    }
    return 0;
}

std::optional<std::string> fromUTF16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    const std::size_t count = bytes.size() / 2;
    auto unit = [&](std::size_t k) -> char32_t {
        const unsigned a = byteAt(bytes, 2 * k);
        const unsigned b = byteAt(bytes, 2 * k + 1);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (std::size_t k = 0; k < count; ++k) {
        char32_t c = unit(k);
        if (isHighSurrogate(c)) {
            // The end is tested first, so the next unit is read only when there is one.
            if (k + 1 == count || !isLowSurrogate(unit(k + 1))) {
                return std::nullopt;
            }
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of k then passes over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
            ++k;
        } else if (isLowSurrogate(c)) {
            // A low half that belongs to a pair was consumed with its high half, so one met here
            // stands alone.
            return std::nullopt;
        }
        appendUTF8(out, c);
    }
    return out;
}

std::optional<std::string> fromUTF32(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        char32_t c = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Bytes are taken from the most significant down in either order: little-endian 41 00
            // 00 00 starts at i + 3 and ends as 0x41.
            const std::size_t at = bigEndian ? i + k : i + 3 - k;
            c = (c << 8) | byteAt(bytes, at);
        }
        if (c > 0x10FFFF || isSurrogate(c)) {
            return std::nullopt;
        }
        appendUTF8(out, c);
    }
    return out;
}

} // namespace

std::size_t decodeUTF8Sequence(std::string_view bytes, std::size_t at, char32_t& codePoint,
                               bool allowSurrogates) noexcept {
    return at < bytes.size() ? decodeOne(bytes, at, codePoint, allowSurrogates) : 0;
}

StringEncoding detectJSONEncoding(std::string_view bytes) noexcept {
    if (bytes.size() < 4) {
        return StringEncoding::UTF8;
    }
    const bool z0 = bytes[0] == 0;
    const bool z1 = bytes[1] == 0;
    const bool z2 = bytes[2] == 0;
    const bool z3 = bytes[3] == 0;
    // With x for a non-zero byte, x000 is UTF-32 and x0x0 is UTF-16, both little-endian; the
    // mirrored patterns 000x and 0x0x are tested further down.
    if (!z0 && z1 && z3) {
        // A UTF-8 string whose first bytes are NULs shows the same zeros after its opening
        // quote. Wide JSON text also ends on an ASCII character, its high bytes zero, so a
        // string that opens this way is taken as wide only when its end agrees.
        const std::size_t width = z2 ? 4 : 2;
        // The last character's high bytes, width - 1 of them, must be zero. The five bytes 22 00
        // 61 00 22 have an odd length and stay UTF-8; with one more 00 they are taken as UTF-16.
        if (bytes[0] == '"' && (bytes.size() % width != 0 ||
                                bytes.substr(bytes.size() - width + 1).find_first_not_of('\0') !=
                                    std::string_view::npos)) {
            return StringEncoding::UTF8;
        }
        return z2 ? StringEncoding::UTF32LittleEndian : StringEncoding::UTF16LittleEndian;
    }
    if (z0 && z2 && !z3) {
        return z1 ? StringEncoding::UTF32BigEndian : StringEncoding::UTF16BigEndian;
    }
    return StringEncoding::UTF8;
}

bool isValidUTF8(std::string_view bytes) noexcept {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Runs of ASCII, the bulk of any JSON text, 32 and then eight bytes at a time.
        while (i + 32 <= n) {
            std::uint64_t words[4];
            // Copying avoids an unaligned read, since the text may start at any address. The mask
            // picks the top bit of every byte, so the machine's byte order does not matter.
            std::memcpy(words, bytes.data() + i, 32);
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 32;
        }
        while (i + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        // The block loops can end exactly at the end of the text, where reading one more byte
        // would go out of bounds.
        if (i == n) {
            break;
        }
        // An ASCII byte in a block that also holds other bytes is passed singly, then the block
        // loops are tried again.
        if (byteAt(bytes, i) < 0x80) {
            ++i;
            continue;
        }
        char32_t ignored = 0;
        const std::size_t length = decodeOne(bytes, i, ignored, false);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> convertToUTF8(std::string_view bytes, StringEncoding encoding) {
    switch (encoding) {
    case StringEncoding::None:
        return std::nullopt;
    case StringEncoding::UTF8:
        if (!isValidUTF8(bytes)) {
            return std::nullopt;
        }
        return std::string(bytes);
    case StringEncoding::UTF16LittleEndian:
        return fromUTF16(bytes, false);
    case StringEncoding::UTF16BigEndian:
        return fromUTF16(bytes, true);
    case StringEncoding::UTF32LittleEndian:
        return fromUTF32(bytes, false);
    case StringEncoding::UTF32BigEndian:
        return fromUTF32(bytes, true);
    // Each Latin-1 byte is its own code point, so this conversion refuses nothing, and two bytes
    // per character are enough: E9 becomes C3 A9.
    case StringEncoding::ISOLatin1: {
        std::string out;
        out.reserve(bytes.size() * 2);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            appendUTF8(out, byteAt(bytes, i));
        }
        return out;
    }
    }
    return std::nullopt;
}

std::string toValidUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const std::size_t length = decodeOne(bytes, i, c, false);
        if (length == 0) {
            appendUTF8(out, kReplacement);
            // Only one byte is skipped, so that a good character after a broken sequence survives:
            // E2 82 41 gives two replacements and then "A".
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

void appendUTF8(std::string& out, char32_t c) {
    // The bytes gathered first and appended in one piece: one check of the room, not one per
    // byte.
    unsigned char bytes[4];
    const unsigned char* const end = writeUTF8(bytes, c);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
}

std::u16string toUTF16(std::string_view text) {
    std::u16string out;
    // No sequence yields more units than it has bytes, four bytes giving at most two, so this room
    // is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        // Surrogates are let through so that a lone one gets its unit back: ED A0 80 becomes D800.
        const std::size_t length = decodeOne(text, i, c, true);
        if (length == 0) {
            out += static_cast<char16_t>(kReplacement);
            ++i;
            continue;
        }
        i += length;
        if (c >= 0x10000) {
            // The reverse of the pairing in fromUTF16: 0x1F600 leaves 0xF600, whose upper ten bits
            // give D83D and lower ten DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

} // namespace json
