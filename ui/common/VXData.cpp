/*
 * Turns bytes into Base64 text, three bytes to four characters, with optional line breaks. The
 * variant without breaks is the same loop called with line length 0.
 */
#include "ui/common/VXData.h"

#include <algorithm>

namespace ui::VXData {

QString base64EncodingWithLineLength(QByteArrayView data, std::uint32_t lineLength) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString text;
    if (data.isEmpty()) {
        return text;
    }
    // Rounds up so that a partial last group counts. Five bytes give 2 groups and 8 characters;
    // with line length 4, room for 8 / 4 + 1 = 3 breaks is reserved as well.
    const qsizetype groups = (data.size() + 2) / 3;
    text.reserve(groups * 4 + (lineLength != 0 ? groups * 4 / lineLength + 1 : 0));

    // Counted in 16 bits, as the line counter always was.
    std::uint16_t onLine = 0;
    for (qsizetype at = 0; at < data.size(); at += 3) {
        // The number of input bytes in this group, 1 to 3. Missing bytes count as 0 and their
        // characters become "=": the single byte 77 gives indices 19 and 16, hence "TQ==".
        const qsizetype real = std::min<qsizetype>(3, data.size() - at);
        const auto first = static_cast<unsigned char>(data[at]);
        const auto second = real > 1 ? static_cast<unsigned char>(data[at + 1]) : 0U;
        const auto third = real > 2 ? static_cast<unsigned char>(data[at + 2]) : 0U;

        text.append(QLatin1Char(kAlphabet[first >> 2]));
        text.append(QLatin1Char(kAlphabet[((first & 3U) << 4) | (second >> 4)]));
        text.append(real > 1 ? QLatin1Char(kAlphabet[((second & 15U) << 2) | (third >> 6)])
                             : QLatin1Char('='));
        text.append(real > 2 ? QLatin1Char(kAlphabet[third & 63U]) : QLatin1Char('='));

        onLine = static_cast<std::uint16_t>(onLine + 4);
        // Checked only after whole groups, so a length of 10 breaks after 12 characters.
        if (lineLength != 0 && onLine >= lineLength) {
            text.append(QLatin1Char('\n'));
            onLine = 0;
        }
    }
    return text;
}

QString base64Encoding(QByteArrayView data) {
    return base64EncodingWithLineLength(data, 0);
}

} // namespace ui::VXData
