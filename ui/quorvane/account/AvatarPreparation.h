#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

namespace account {

// The costly steps of preparing the user's picture: redrawing it at a size and encoding it.
// Tests put a stub in place to choose the encoded lengths.
class AvatarEncoder {
public:
    virtual ~AvatarEncoder() = default;

    // A new picture of exactly width x height with the whole picture drawn into it.
    [[nodiscard]] virtual QImage redraw(const QImage& image, int width, int height) const = 0;
    // PNG data; empty when the picture cannot be encoded.
    [[nodiscard]] virtual QByteArray png(const QImage& image) const = 0;
    // JPEG data at a quality from 0 to 1; empty when the picture cannot be encoded.
    [[nodiscard]] virtual QByteArray jpeg(const QImage& image, double quality) const = 0;

protected:
    AvatarEncoder() = default;
    AvatarEncoder(const AvatarEncoder&) = default;
    AvatarEncoder& operator=(const AvatarEncoder&) = default;
};

// The image utilities' redraw and encoders; a picture with transparency is laid on white
// before it becomes JPEG.
class QtAvatarEncoder final : public AvatarEncoder {
public:
    [[nodiscard]] QImage redraw(const QImage& image, int width, int height) const override;
    [[nodiscard]] QByteArray png(const QImage& image) const override;
    [[nodiscard]] QByteArray jpeg(const QImage& image, double quality) const override;
};

// The user's own picture as it goes to the server: at most 480 on its longer side, PNG while
// that stays under 32 KiB, else JPEG.
class AvatarPreparation final {
public:
    AvatarPreparation() = delete;

    static constexpr int kLargestSide = 480;
    static constexpr qsizetype kMaxPngBytes = 32768;
    static constexpr double kJpegQuality = 0.75;

    // The size the picture is sent at, from its size in points truncated to whole numbers: a
    // side above 480 brings it down to 480 and the other side in proportion (integer
    // division), width first; never enlarged. A side that the division takes to 0 stays 1.
    [[nodiscard]] static QSize sentSize(const QSizeF& size);

    // The bytes to send: the picture redrawn at its sent size, as PNG, or as JPEG at quality
    // 0.75 when the PNG has 32768 bytes or more. Empty for a null or empty picture, and when
    // it cannot be encoded.
    [[nodiscard]] static QByteArray prepare(const QImage& image);
    [[nodiscard]] static QByteArray prepare(const QImage& image, const AvatarEncoder& encoder);
};

} // namespace account
