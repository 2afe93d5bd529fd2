/*
 * Cleans, measures, escapes and truncates text for the user interface. QString holds UTF-16, so
 * the functions that deal in bytes first convert to UTF-8, while the stripping and newline
 * functions look at single UTF-16 units. Decoding from bytes goes through one strict helper that
 * rejects bad input as a whole instead of putting in replacement characters. The functions share
 * no state.
 */
#include "ui/common/VXString.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cstring>

namespace ui::VXString {

namespace {

bool IsRestricted(char16_t unit) {
    return (unit >= 0xE000 && unit <= 0xF8FF) || unit == 0x2605 || unit == 0x2606 ||
           unit == 0x22C6 || unit == 0x24D8;
}

bool IsNewline(char16_t unit) {
    return (unit >= 0x000A && unit <= 0x000D) || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char16_t unit) {
    if (unit >= '0' && unit <= '9') {
        return unit - '0';
    }
    if (unit >= 'a' && unit <= 'f') {
        return unit - 'a' + 10;
    }
    if (unit >= 'A' && unit <= 'F') {
        return unit - 'A' + 10;
    }
    return -1;
}

// Decodes the bytes as a whole; nothing when they are not text in the encoding.
std::optional<QString> Decode(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep it
    // and wait for more bytes.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The error flag means something only after the conversion, which runs when the result is
    // assigned to the QString above.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

QString stringWithOptionalUTF8String(const char* text) {
    if (text == nullptr) {
        return QStringLiteral("");
    }
    // fromRawData does not copy, which is enough here because the bytes are needed only until
    // Decode has built its own text.
    std::optional<QString> decoded =
        Decode(QByteArray::fromRawData(text, static_cast<qsizetype>(std::strlen(text))),
               QStringConverter::Utf8);
    return decoded ? *decoded : QStringLiteral("<INVALID STRING>");
}

QString stringByStrippingRestrictedChars(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text) {
        // Testing single units cannot split a surrogate pair: surrogates end at U+DFFF, just below
        // the restricted range, so characters above U+FFFF are kept whole.
        if (!IsRestricted(ch.unicode())) {
            kept.append(ch);
        }
    }
    return kept;
}

QString stringByStrippingSquareBrackets(const QString& text) {
    QString kept = text;
    kept.remove(QLatin1Char('['));
    kept.remove(QLatin1Char(']'));
    return kept;
}

QString URLencode(const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size());
    for (const char ch : bytes) {
        // A plain char may be signed; without the cast, bytes from 0x80 up could give a negative
        // index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            encoded.append(QLatin1Char(ch));
        } else {
            encoded.append(QLatin1Char('%'));
            // The high half comes first: byte 0xC3 gives 12 and 3, hence "%C3".
            encoded.append(QLatin1Char(kHex[c >> 4]));
            encoded.append(QLatin1Char(kHex[c & 0x0f]));
        }
    }
    return encoded;
}

std::optional<QString> URLdecode(const QString& text, QStringConverter::Encoding encoding) {
    QString decoded;
    decoded.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('%')) {
            decoded.append(text[i]);
            ++i;
            continue;
        }
        // A run of escapes is one byte sequence: a character may span several escapes.
        QByteArray bytes;
        while (i < text.size() && text[i] == QLatin1Char('%')) {
            // Two digits must follow the "%": for "%4" i + 2 is 2, equal to the size, so the text
            // is rejected before reading past its end.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = HexValue(text[i + 1].unicode());
            const int low = HexValue(text[i + 2].unicode());
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes.append(static_cast<char>(high * 16 + low));
            i += 3;
        }
        // "%C3%A9" arrives here as two bytes and makes one character. In "%C3x%A9" the "x" ends
        // the run after one byte, so UTF-8 decoding fails and the whole text is refused.
        std::optional<QString> piece = Decode(bytes, encoding);
        if (!piece) {
            return std::nullopt;
        }
        decoded.append(*piece);
    }
    return decoded;
}

QString stringByTruncatingToNumberOfBytes(const QString& text, int maxBytes) {
    // The budget is compared as an unsigned number, so a negative one keeps everything.
    const auto budget = static_cast<std::uint64_t>(static_cast<std::uint32_t>(maxBytes));
    const QByteArray bytes = text.toUtf8();
    if (static_cast<std::uint64_t>(bytes.size()) <= budget) {
        return text;
    }
    // The early return above ensures that cut is less than the byte count, so bytes[cut] is in
    // range. With the bytes 61 C3 A9 and a budget of 2, cut starts on the continuation byte A9,
    // moves back to C3 at 1, and only "a" is kept.
    auto cut = static_cast<qsizetype>(budget);
    // Back off to the first byte of the character that would be split.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return QString::fromUtf8(bytes.constData(), cut);
}

std::uint32_t numberOfNewlines(const QString& text) {
    std::uint32_t count = 0;
    for (const QChar ch : text) {
        if (IsNewline(ch.unicode())) {
            ++count;
        }
    }
    return count;
}

std::uint64_t byteCount(const QString& text) {
    // Each call converts the whole text just to measure it.
    return static_cast<std::uint64_t>(text.toUtf8().size());
}

} // namespace ui::VXString
