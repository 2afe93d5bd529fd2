#include "support/html/HTMLEscaping.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace html {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point of the UTF-8 sequence at the start of the text and its length, or nothing
// when the sequence is not valid (overlong, a surrogate, beyond U+10FFFF or cut short).
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

std::optional<Decoded> decodeUtf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{codePoint, length};
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendDecimalReference(std::string& out, char32_t codePoint) {
    char digits[16];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(codePoint)).ptr;
    out += "&#";
    out.append(digits, end);
    out += ';';
}

const HTMLEntity* findByCharacter(std::span<const HTMLEntity> table, char32_t character) {
    if (character > 0xFFFF) {
        return nullptr;
    }
    const auto found = std::lower_bound(
        table.begin(), table.end(), character,
        [](const HTMLEntity& entity, char32_t wanted) { return entity.character < wanted; });
    if (found == table.end() || found->character != character) {
        return nullptr;
    }
    return &*found;
}

// Unsigned digits only (no sign, no spaces, no "0x"), in the given base; nothing when the text
// is empty, holds anything else, or the value passes the largest code point.
std::optional<char32_t> parseNumber(std::string_view digits, int base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 0x10FFFF) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

// A reference at the start of the text ("&" ... ";" of 4 to 10 characters, no "&" inside):
// its length, or 0 when there is none.
std::size_t referenceLength(std::string_view text) {
    const std::size_t limit = std::min<std::size_t>(text.size(), 10);
    for (std::size_t i = 1; i < limit; ++i) {
        if (text[i] == '&') {
            return 0;
        }
        if (text[i] == ';') {
            return i + 1 >= 4 ? i + 1 : 0;
        }
    }
    return 0;
}

// The UTF-16 unit or code point a numeric reference names, unchecked for range.
std::optional<char32_t> numericValue(std::string_view reference) {
    if (reference.size() < 4 || reference[1] != '#') {
        return std::nullopt;
    }
    if (reference[2] == 'x' || reference[2] == 'X') {
        return parseNumber(reference.substr(3, reference.size() - 4), 16);
    }
    return parseNumber(reference.substr(2, reference.size() - 3), 10);
}

bool isHighSurrogate(char32_t value) {
    return value >= 0xD800 && value <= 0xDBFF;
}
bool isLowSurrogate(char32_t value) {
    return value >= 0xDC00 && value <= 0xDFFF;
}

} // namespace

std::string vx_stringByEscapingHTMLUsingTable(std::string_view text,
                                              std::span<const HTMLEntity> table,
                                              bool escapingUnicode) {
    if (text.empty()) {
        return std::string();
    }
    // The ASCII entries come first in a table sorted by character; index them once per call
    // so that the common bytes need no search.
    std::array<const HTMLEntity*, 128> ascii{};
    for (const HTMLEntity& entity : table) {
        if (entity.character >= 128) {
            break;
        }
        ascii[entity.character] = &entity;
    }

    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t runStart = 0;
    std::size_t at = 0;
    const auto flushRun = [&] { out.append(text.data() + runStart, at - runStart); };
    while (at < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (byte < 0x80) {
            if (const HTMLEntity* entity = ascii[byte]) {
                flushRun();
                out += entity->text;
                runStart = ++at;
            } else {
                ++at;
            }
            continue;
        }
        const std::optional<Decoded> decoded = decodeUtf8(text.substr(at));
        if (!decoded) {
            // Not UTF-8: kept as it is, unless the result must be pure ASCII.
            if (escapingUnicode) {
                flushRun();
                appendDecimalReference(out, kReplacementCharacter);
                runStart = at + 1;
            }
            ++at;
            continue;
        }
        const HTMLEntity* entity = findByCharacter(table, decoded->codePoint);
        if (entity == nullptr && !escapingUnicode) {
            at += decoded->length;
            continue;
        }
        flushRun();
        if (entity != nullptr) {
            out += entity->text;
        } else {
            // One reference per character, also beyond the Basic Multilingual Plane: browsers
            // read references to surrogate halves as replacement characters.
            appendDecimalReference(out, decoded->codePoint);
        }
        at += decoded->length;
        runStart = at;
    }
    flushRun();
    return out;
}

std::string vx_stringByEscapingForHTML(std::string_view text) {
    return vx_stringByEscapingHTMLUsingTable(text, HTMLShortEntityTable(), false);
}

std::string vx_stringByEscapingForAsciiHTML(std::string_view text) {
    return vx_stringByEscapingHTMLUsingTable(text, HTMLFullEntityTable(), true);
}

std::string vx_stringByUnescapingFromHTML(std::string_view text) {
    std::size_t at = text.find('&');
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    std::string out(text.substr(0, at));
    out.reserve(text.size());
    const std::span<const HTMLEntity> table = HTMLFullEntityTable();
    while (at < text.size()) {
        if (text[at] != '&') {
            const std::size_t next = std::min(text.find('&', at), text.size());
            out.append(text.substr(at, next - at));
            at = next;
            continue;
        }
        const std::size_t length = referenceLength(text.substr(at));
        const std::string_view reference = text.substr(at, length);
        std::optional<char32_t> character;
        std::size_t consumed = length;
        if (length == 0) {
            // No reference here.
        } else if (reference[1] != '#') {
            const auto found =
                std::find_if(table.begin(), table.end(),
                             [&](const HTMLEntity& entity) { return entity.text == reference; });
            if (found != table.end()) {
                character = found->character;
            }
        } else if (const std::optional<char32_t> value = numericValue(reference)) {
            if (isHighSurrogate(*value)) {
                // Only the two halves together make a character; either alone stays as text.
                const std::string_view rest = text.substr(at + length);
                const std::size_t lowLength = referenceLength(rest);
                const std::optional<char32_t> low =
                    lowLength != 0 ? numericValue(rest.substr(0, lowLength)) : std::nullopt;
                if (low && isLowSurrogate(*low)) {
                    character = 0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00);
                    consumed += lowLength;
                }
            } else if (*value >= 1 && !isLowSurrogate(*value)) {
                character = *value;
            }
        }
        if (character) {
            appendUtf8(out, *character);
            at += consumed;
        } else {
            out += '&';
            ++at;
        }
    }
    return out;
}

} // namespace html
