#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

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
    // The largest pictures that readShrinkingToFit takes at all: beyond the largest camera
    // sensors and the widest stitched panoramas that a phone makes.
    static constexpr int kMaxSourceSide = 65535;
    static constexpr qint64 kMaxSourcePixels = qint64{512} * 1024 * 1024;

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

    // The user's own picture, whatever size a camera made it: whole when its decode fits the
    // decoder's memory budget (QImageReader::allocationLimit) and the limits above, else
    // shrunk while it is decoded to the largest size of the same shape whose decode fits. A
    // declared size beyond the limits is shrunk rather than refused, up to kMaxSourceSide and
    // kMaxSourcePixels. Null, and the status says why, when refused or broken.
    [[nodiscard]] QImage readShrinkingToFit();

    // Whether a declared size is within the limits.
    [[nodiscard]] static bool isAcceptableSize(const QSize& size);
    // The size readShrinkingToFit asks the decoder for: the declared size when its decode fits
    // within budgetPixels (four bytes each) and the limits, else the largest smaller size
    // whose decode does. A JPEG decodes straight at n/8 of its size (n from 1 to 8) and only
    // then scales to the size asked for, so the size asked for is the first n/8 step (rounded
    // down a pixel) whose decode fits. Invalid when the declared size is beyond the source
    // limits or not even an eighth fits.
    [[nodiscard]] static QSize shrunkDecodeSize(const QSize& declared, qint64 budgetPixels);
    // The pixels that one decode may hold under the decoder's present allocation limit.
    [[nodiscard]] static qint64 decodeBudgetPixels();

private:
    QBuffer buffer_;
    QImageReader reader_;
    QByteArray format_;
    QSize declaredSize_;
    Status status_ = Status::NotAPicture;
    bool used_ = false;
};

// The user's own picture from a file (a picker's choice, a dropped file), read with
// readShrinkingToFit and turned as its metadata says; null when the file cannot be read as a
// picture.
[[nodiscard]] QImage readPictureFile(const QString& path);

} // namespace ui
