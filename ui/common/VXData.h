#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace ui::VXData {

// Standard Base64 (RFC 4648 alphabet, "=" padding). With a line length other than 0, a "\n"
// follows every line of the smallest multiple of 4 characters not below it, the last line
// too when it is full.
[[nodiscard]] QString base64EncodingWithLineLength(QByteArrayView data, std::uint32_t lineLength);

// Base64 without line breaks.
[[nodiscard]] QString base64Encoding(QByteArrayView data);

} // namespace ui::VXData
