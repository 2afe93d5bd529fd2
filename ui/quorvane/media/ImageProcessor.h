#pragma once

#include <QByteArray>
#include <QImage>

namespace Q {
class Message;
} // namespace Q

namespace media {

// The two costly steps of preparing a picture: redrawing it at a size and encoding it as
// JPEG. Tests put a stub in place to follow the sizes and qualities tried.
class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;

    // A new picture of exactly width x height with the whole picture drawn into it.
    [[nodiscard]] virtual QImage redraw(const QImage& image, int width, int height) const = 0;
    // JPEG data at a quality from 0 to 1; empty when the picture cannot be encoded.
    [[nodiscard]] virtual QByteArray encode(const QImage& image, double quality) const = 0;

protected:
    ImageEncoder() = default;
    ImageEncoder(const ImageEncoder&) = default;
    ImageEncoder& operator=(const ImageEncoder&) = default;
};

// Redraws with high-quality interpolation and encodes with Qt's JPEG writer.
class QtImageEncoder final : public ImageEncoder {
public:
    [[nodiscard]] QImage redraw(const QImage& image, int width, int height) const override;
    [[nodiscard]] QByteArray encode(const QImage& image, double quality) const override;
};

// Every picture the user sends is brought down to a JPEG of at most 96 KiB and wrapped in an
// "image/jpeg" message.
class ImageProcessor final {
public:
    ImageProcessor() = delete;

    static constexpr int kLargestSide = 1024;
    static constexpr qsizetype kMaxBytes = 98304;

    // The picture (its size in points, truncated) with its longest side at most 1024 and
    // never enlarged, encoded at falling qualities 0.85 to 0.45 and, while none fits, shrunk
    // to three quarters of its width and tried again. Empty when the picture is null, cannot
    // be encoded, or would have to shrink to a side of 0 before it fits.
    [[nodiscard]] static QByteArray scaleImage(const QImage& image);
    [[nodiscard]] static QByteArray scaleImage(const QImage& image, const ImageEncoder& encoder);

    // A new complete "image/jpeg" message with a fresh correlation id and the data as its
    // payload, with one reference for the caller; target and sending are the caller's.
    [[nodiscard]] static Q::Message* prepareImageMessage(const QByteArray& jpeg);
};

} // namespace media
