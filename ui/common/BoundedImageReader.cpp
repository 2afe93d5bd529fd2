#include "ui/common/BoundedImageReader.h"

#include "ui/common/ImageUtilities.h"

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

QImage BoundedImageReader::readFitting(int width, int height) {
    const QImage image = read();
    return image.isNull() ? QImage() : ImageUtilities::thumbnailWithWidth(image, width, height);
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
