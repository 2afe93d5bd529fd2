/*
 * Turns the user's picture into the bytes to send. prepare works out the size, has the encoder
 * redraw the picture, then tries PNG before JPEG; a step that yields nothing ends in an empty
 * result.
 */
#include "ui/quorvane/account/AvatarPreparation.h"

#include "ui/common/ImageUtilities.h"

#include <algorithm>

namespace account {

QImage QtAvatarEncoder::redraw(const QImage& image, int width, int height) const {
    return ui::ImageUtilities::transformWidth(image, width, height, false);
}

QByteArray QtAvatarEncoder::png(const QImage& image) const {
    return ui::ImageUtilities::PNGRepresentation(image);
}

QByteArray QtAvatarEncoder::jpeg(const QImage& image, double quality) const {
    return ui::ImageUtilities::jpegRepresentationWithQuality(image, quality);
}

QSize AvatarPreparation::sentSize(const QSizeF& size) {
    // In 64 bits the products below cannot overflow for an image's sides. A 1000 x 3000 picture
    // becomes 480 x 1440, then 160 x 480.
    long long width = static_cast<long long>(size.width());
    long long height = static_cast<long long>(size.height());
    if (width > kLargestSide) {
        height = height * kLargestSide / width;
        width = kLargestSide;
    }
    if (height > kLargestSide) {
        width = width * kLargestSide / height;
        height = kLargestSide;
    }
    // A sliver of a picture keeps a line of pixels rather than vanishing.
    if (width > 0 && height > 0) {
        return {static_cast<int>(width), static_cast<int>(height)};
    }
    if (size.width() >= 1 && size.height() >= 1) {
        return {static_cast<int>(std::max(width, 1LL)), static_cast<int>(std::max(height, 1LL))};
    }
    return {};
}

QByteArray AvatarPreparation::prepare(const QImage& image) {
    return prepare(image, QtAvatarEncoder());
}

QByteArray AvatarPreparation::prepare(const QImage& image, const AvatarEncoder& encoder) {
    if (image.isNull()) {
        return {};
    }
    const QSize size = sentSize(image.deviceIndependentSize());
    if (size.isEmpty()) {
        return {};
    }
    const QImage redrawn = encoder.redraw(image, size.width(), size.height());
    if (redrawn.isNull()) {
        return {};
    }
    QByteArray bytes = encoder.png(redrawn);
    // A PNG of 32767 bytes is kept, one of 32768 is not. JPEG also stands in when PNG encoding
    // fails.
    if (bytes.isEmpty() || bytes.size() >= kMaxPngBytes) {
        bytes = encoder.jpeg(redrawn, kJpegQuality);
    }
    return bytes;
}

} // namespace account
