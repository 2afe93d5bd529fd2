#pragma once

#include <QString>
#include <QStringConverter>

#include <cstdint>
#include <optional>

namespace ui::VXString {

// Text utilities of the user interface. Byte counts are counts of the UTF-8 form.

// "" for null; the text decoded as UTF-8; "<INVALID STRING>" when the bytes are not UTF-8.
[[nodiscard]] QString stringWithOptionalUTF8String(const char* text);

// A copy without the characters that names may not carry: the private use area U+E000 to
// U+F8FF, the stars U+2605, U+2606 and U+22C6, and the circled letter i U+24D8.
[[nodiscard]] QString stringByStrippingRestrictedChars(const QString& text);

// A copy without '[' and ']'.
[[nodiscard]] QString stringByStrippingSquareBrackets(const QString& text);

// The UTF-8 bytes with every byte but ASCII letters, digits and "-._~" written as "%XX"
// (upper-case hexadecimal).
[[nodiscard]] QString URLencode(const QString& text);

// The text with every percent escape replaced by the character its bytes make in the
// encoding; nothing when an escape is malformed or its bytes are not text in the encoding.
[[nodiscard]] std::optional<QString>
URLdecode(const QString& text, QStringConverter::Encoding encoding = QStringConverter::Utf8);

// The text itself when its UTF-8 form has at most maxBytes bytes (a negative budget counts
// as a very large one); otherwise the longest prefix of whole characters that fits.
[[nodiscard]] QString stringByTruncatingToNumberOfBytes(const QString& text, int maxBytes);

// The number of newline characters (line feed, vertical tab, form feed, carriage return,
// U+0085, U+2028, U+2029): a carriage return and line feed count as two.
[[nodiscard]] std::uint32_t numberOfNewlines(const QString& text);

// The length of the UTF-8 form.
[[nodiscard]] std::uint64_t byteCount(const QString& text);

} // namespace ui::VXString
