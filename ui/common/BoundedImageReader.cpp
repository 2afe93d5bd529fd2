#include "ui/common/BoundedImageReader.h"

#include "ui/common/ImageUtilities.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace ui {

namespace {

// Plain pixels only: vector pictures (SVG) can carry script and links, and the desktop may
// hand them to a browser.
bool isRasterFormat(const QByteArray& format) {
    static const QByteArray kRaster[] = {"jpeg", "png", "gif", "bmp", "webp"};
    return std::find(std::begin(kRaster), std::end(kRaster), format) != std::end(kRaster);
}

} // namespace

bool BoundedImageReader::isAcceptableSize(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide &&
           size.height() <= kMaxSide && qint64{size.width()} * qint64{size.height()} <= kMaxPixels;
}

BoundedImageReader::BoundedImageReader(const QByteArray& bytes) {
    buffer_.setData(bytes);
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
    if (!reader_.canRead() || !isRasterFormat(reader_.format())) {
        return;
    }
    format_ = reader_.format();
    // Only the header is read here.
    declaredSize_ = reader_.size();
    status_ = isAcceptableSize(declaredSize_) ? Status::Readable : Status::TooLarge;
}

QImage BoundedImageReader::read() {
    if (status_ != Status::Readable || used_) {
        return {};
    }
    used_ = true;
    QImage image;
    // The decoded size is checked too, in case a format's header told less than the truth.
    if (!reader_.read(&image) || image.isNull() || !isAcceptableSize(image.size())) {
        status_ = Status::Broken;
        return {};
    }
    return image;
}

qint64 BoundedImageReader::decodeBudgetPixels() {
    const int megabytes = QImageReader::allocationLimit();
    // Four bytes a pixel, the widest format a JPEG, PNG or GIF decodes to; the reader refuses a
    // picture of the limit itself.
    return megabytes <= 0 ? kMaxPixels
                          : std::min(kMaxPixels, qint64{megabytes} * 1024 * 1024 / 4 - 1);
}

QSize BoundedImageReader::shrunkDecodeSize(const QSize& declared, qint64 budgetPixels) {
    const qint64 width = declared.width();
    const qint64 height = declared.height();
    if (width <= 0 || height <= 0 || width > kMaxSourceSide || height > kMaxSourceSide ||
        width * height > kMaxSourcePixels) {
        return {};
    }
    const qint64 pixels = std::min(budgetPixels, kMaxPixels);
    const auto fits = [pixels](qint64 w, qint64 h) {
        return w <= kMaxSide && h <= kMaxSide && w * h <= pixels;
    };
    if (fits(width, height)) {
        return declared;
    }
    for (qint64 eighths = 7; eighths >= 1; --eighths) {
        // The decoder rounds its n/8 size up; it picks the n/8 step from the ratio of the
        // declared size to the size asked for, so a pixel less keeps that ratio above 8/n
        // whatever the rounding of its arithmetic.
        const qint64 decodedWidth = (width * eighths + 7) / 8;
        const qint64 decodedHeight = (height * eighths + 7) / 8;
        if (fits(decodedWidth, decodedHeight)) {
            return {static_cast<int>(std::max<qint64>(1, width * eighths / 8 - 1)),
                    static_cast<int>(std::max<qint64>(1, height * eighths / 8 - 1))};
        }
    }
    return {};
}

QImage BoundedImageReader::readShrinkingToFit() {
    if (used_ || format_.isEmpty() ||
        (status_ != Status::Readable && status_ != Status::TooLarge)) {
        return {};
    }
    const QSize size = shrunkDecodeSize(declaredSize_, decodeBudgetPixels());
    if (!size.isValid()) {
        status_ = Status::TooLarge;
        used_ = true;
        return {};
    }
    if (size != declaredSize_) {
        reader_.setScaledSize(size);
    }
    used_ = true;
    QImage image;
    if (!reader_.read(&image) || image.isNull() || !isAcceptableSize(image.size())) {
        status_ = Status::Broken;
        return {};
    }
    status_ = Status::Readable;
    return image;
}

QImage BoundedImageReader::readFitting(int width, int height) {
    const QImage image = read();
    return image.isNull() ? QImage() : ImageUtilities::thumbnailWithWidth(image, width, height);
}

QImage readPictureFile(const QString& path) {
    QFile file(path);
    // A camera's largest pictures are a few tens of megabytes; a file many times that is no
    // photo.
    constexpr qint64 kMaxFileBytes = qint64{512} * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        return {};
    }
    BoundedImageReader reader(file.readAll());
    reader.setAutoTransform(true);
    return reader.readShrinkingToFit();
}

QImage BoundedImageReader::readFilling(int side) {
    if (side <= 0 || status_ != Status::Readable) {
        return {};
    }
    const int shorter = std::min(declaredSize_.width(), declaredSize_.height());
    reader_.setClipRect(QRect((declaredSize_.width() - shorter) / 2,
                              (declaredSize_.height() - shorter) / 2, shorter, shorter));
    reader_.setScaledSize(QSize(side, side));
    QImage image = read();
    if (image.isNull()) {
        return {};
    }
    if (image.size() != QSize(side, side)) {
        image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace ui
