/*
 * Builds a shaped picture in three layers on a canvas of the mask's size: mask, image, outline.
 * The order matters, because the image is confined by the alpha that the mask has already left on
 * the canvas. The avatar and service variants differ only in the named pictures they pass in.
 */
#include "ui/common/ImageRounding.h"

#include "ui/common/ImageGeometry.h"
#include "ui/common/ImageUtilities.h"

#include <QPainter>

namespace ui {

QImage ImageRounding::roundedImageWithMask(const QImage& image, const QImage& mask,
                                           const QImage& outline) {
    if (mask.isNull()) {
        return {};
    }
    QImage result(mask.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(mask.devicePixelRatio());
    result.fill(Qt::transparent);
    // In points, not pixels, because the painter scales by the ratio set on the result.
    const QRectF frame(QPointF(0, 0), mask.deviceIndependentSize());

    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(frame, mask);
    if (!image.isNull()) {
        const QSizeF size = image.deviceIndependentSize();
        // SourceAtop keeps the alpha already there, so the image cannot show outside the mask and
        // soft mask edges stay soft.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.drawImage(QRectF(imagegeometry::centredOrigin(frame.size(), size), size), image);
    }
    if (!outline.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(frame, outline);
    }
    return result;
}

QImage ImageRounding::roundedAvatar(const QImage& image) {
    return roundedImageWithMask(
        image, ImageUtilities::imageNamed(QStringLiteral("contact_mask"), false),
        ImageUtilities::imageNamed(QStringLiteral("contact_outline"), false));
}

QImage ImageRounding::roundedService(const QImage& image) {
    return roundedImageWithMask(
        image, ImageUtilities::imageNamed(QStringLiteral("service_mask"), false),
        ImageUtilities::imageNamed(QStringLiteral("service_outline"), false));
}

} // namespace ui
