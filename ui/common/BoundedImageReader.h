#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

namespace ui {

// Reads pictures from bytes that anybody may have sent. The size that a picture declares is
// read from its header first, and a picture larger than any screen needs is refused before a
// pixel is decoded: a file of a few hundred bytes may declare gigabytes of pixels. Any
// thread; one reader per thread.
class BoundedImageReader final {
public:
    // The largest sides and areas that are read. An 8K screen shows 33 megapixels and the
    // pictures that cameras commonly write stay below 50; 64 Mi pixels of four bytes are
    // 256 MiB, the most that one decode may then cost. Longer sides than 16384 pixels serve
    // no screen and only make degenerate shapes.
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = qint64{64} * 1024 * 1024;

    enum class Status {
        Readable,    // a raster picture of an acceptable size, as far as its header tells
        NotAPicture, // no raster format we read (vector pictures may carry script)
        TooLarge,    // its declared size is beyond the limits, or unknown
        Broken,      // it failed to decode
    };

    explicit BoundedImageReader(const QByteArray& bytes);
    BoundedImageReader(const BoundedImageReader&) = delete;
    BoundedImageReader& operator=(const BoundedImageReader&) = delete;

    [[nodiscard]] Status status() const { return status_; }
    // "jpeg", "png", "gif", "bmp" or "webp"; empty when the bytes are none of these.
    [[nodiscard]] const QByteArray& format() const { return format_; }
    // The size the header declares; invalid when it tells none.
    [[nodiscard]] QSize declaredSize() const { return declaredSize_; }

    // Whether read() turns the picture as its metadata says (a camera's orientation).
    void setAutoTransform(bool on) { reader_.setAutoTransform(on); }

    // The picture (its first frame); null, and the status says why, when it is refused or
    // does not decode. Reads once: later calls give null.
    [[nodiscard]] QImage read();
    // The picture shrunk to fit the box, keeping its aspect ratio and never enlarged (see
    // ImageUtilities::thumbnailWithWidth); null when refused, broken or a side would be 0.
    [[nodiscard]] QImage readFitting(int width, int height);
    // The picture filling a side x side square, as an avatar is shown: its centred square
    // scaled to the side. Decoded straight at that size where the format allows it, so a
    // picture that declares thousands of pixels costs no more memory than its square. Null
    // when refused, broken or the side is not positive.
    [[nodiscard]] QImage readFilling(int side);

    // Whether a declared size is within the limits.
    [[nodiscard]] static bool isAcceptableSize(const QSize& size);

private:
    QBuffer buffer_;
    QImageReader reader_;
    QByteArray format_;
    QSize declaredSize_;
    Status status_ = Status::NotAPicture;
    bool used_ = false;
};

} // namespace ui
