#pragma once

#include <QByteArray>
#include <QtEndian>

namespace qvtest {

// A PNG file made by hand: the signature, a header declaring the size (8-bit RGB), one data
// chunk holding the given bytes as they stand, and the end. The chunks carry correct
// checksums, so a reader goes by what they say. For pictures whose header lies.
inline QByteArray handmadePNG(quint32 width, quint32 height, const QByteArray& data) {
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= static_cast<quint8>(byte);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
            }
        }
        return ~crc;
    };
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const auto chunk = [&](const char* type, const QByteArray& body) {
        const QByteArray typed = QByteArray(type) + body;
        return bigEndian(static_cast<quint32>(body.size())) + typed + bigEndian(crc32(typed));
    };
    // Depth 8, colour type 2 (RGB), default compression and filter, no interlace.
    const QByteArray header =
        bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", {});
}

} // namespace qvtest
