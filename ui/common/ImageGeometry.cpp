/*
 * Computes sizes and rectangles for fitting, centring, cropping and nine-piece stretching from
 * numbers alone. The functions are independent of each other and keep no state, so they can be
 * called in any order. Results may lie outside the frame or have negative sides; callers decide
 * what to clip or skip.
 */
#include "ui/common/ImageGeometry.h"

#include <algorithm>
#include <cmath>

namespace ui::imagegeometry {

QSize thumbnailSize(const QSizeF& imageSize, int boxWidth, int boxHeight) {
    qreal width = imageSize.width();
    qreal height = imageSize.height();
    // The height step works on the width step's result. A 400 x 300 image in a 100 x 50 box
    // becomes 100 x 75, then 66.67 x 50, and is cut to 66 x 50.
    if (width > boxWidth) {
        height = height * boxWidth / width;
        width = boxWidth;
    }
    if (height > boxHeight) {
        width = width * boxHeight / height;
        height = boxHeight;
    }
    return QSize(static_cast<int>(std::floor(width)), static_cast<int>(std::floor(height)));
}

std::vector<ImagePiece> ninePieces(const QRectF& destination, const QSizeF& imageSize, qreal topCap,
                                   qreal bottomCap, qreal leftCap, qreal rightCap) {
    const qreal t = std::max<qreal>(topCap, 0);
    const qreal b = std::max<qreal>(bottomCap, 0);
    const qreal l = std::max<qreal>(leftCap, 0);
    const qreal r = std::max<qreal>(rightCap, 0);
    const qreal x = destination.x();
    const qreal y = destination.y();
    const qreal w = destination.width();
    const qreal h = destination.height();
    const qreal sw = imageSize.width();
    const qreal sh = imageSize.height();

    // Rows and columns of the destination and of the image: the top row, the stretched
    // middle and the bottom row; the left column, the middle and the right column.
    const qreal middleHeight = h - t - b;
    // Caps that together exceed the rectangle make the middle negative: width 10 with caps of 6
    // and 6 gives -2. Nothing is clamped here, so a drawing caller must skip such pieces.
    const qreal middleWidth = w - l - r;
    const qreal sourceMiddleHeight = sh - t - b;
    const qreal sourceMiddleWidth = sw - l - r;
    const qreal bottomY = y + h - b;
    const qreal sourceBottomY = sh - b;
    const qreal rightX = x + w - r;
    const qreal sourceRightX = sw - r;

    std::vector<ImagePiece> pieces;
    if (b > 0) {
        if (l > 0) {
            pieces.push_back({{x, bottomY, l, b}, {0, sourceBottomY, l, b}});
        }
        pieces.push_back(
            {{x + l, bottomY, middleWidth, b}, {l, sourceBottomY, sourceMiddleWidth, b}});
        if (r > 0) {
            pieces.push_back({{rightX, bottomY, r, b}, {sourceRightX, sourceBottomY, r, b}});
        }
    }
    if (r > 0) {
        pieces.push_back(
            {{rightX, y + t, r, middleHeight}, {sourceRightX, t, r, sourceMiddleHeight}});
    }
    if (l > 0) {
        pieces.push_back({{x, y + t, l, middleHeight}, {0, t, l, sourceMiddleHeight}});
    }
    // The centre is listed whatever the caps are; with all caps 0 it is the only piece and maps
    // the whole image onto the whole rectangle.
    pieces.push_back(
        {{x + l, y + t, middleWidth, middleHeight}, {l, t, sourceMiddleWidth, sourceMiddleHeight}});
    if (t > 0) {
        pieces.push_back({{x + l, y, middleWidth, t}, {l, 0, sourceMiddleWidth, t}});
        if (r > 0) {
            pieces.push_back({{rightX, y, r, t}, {sourceRightX, 0, r, t}});
        }
        if (l > 0) {
            pieces.push_back({{x, y, l, t}, {0, 0, l, t}});
        }
    }
    return pieces;
}

QSize narrowestRepresentationSize(std::span<const QSize> pixelSizes) {
    if (pixelSizes.empty()) {
        return QSize(0, 0);
    }
    QSize candidate = pixelSizes.front();
    for (const QSize& size : pixelSizes.subspan(1)) {
        // Strictly narrower, so on equal widths the earlier entry stays and the order of the list
        // matters.
        if (size.width() < candidate.width()) {
            candidate = size;
        }
    }
    return candidate;
}

QPointF centredOrigin(const QSizeF& frameSize, const QSizeF& imageSize) {
    // Flooring moves odd differences up and left, also below zero: a 49-wide image on a 44-wide
    // frame gives floor(-2.5) = -3.
    return QPointF(std::floor((frameSize.width() - imageSize.width()) / 2),
                   std::floor((frameSize.height() - imageSize.height()) / 2));
}

QRectF scaleAndCropRect(const QSizeF& imageSize, const QSizeF& targetSize) {
    if (imageSize.width() <= 0 || imageSize.height() <= 0) {
        return QRectF();
    }
    const qreal widthRatio = targetSize.width() / imageSize.width();
    const qreal heightRatio = targetSize.height() / imageSize.height();
    // The larger ratio leaves no gap. For 200 x 100 into 50 x 50 the ratios are 0.25 and 0.5, so
    // the scaled size is 100 x 50 and x becomes (50 - 100) / 2 = -25.
    const qreal scale = std::max(widthRatio, heightRatio);
    const QSizeF scaled(imageSize.width() * scale, imageSize.height() * scale);
    QPointF origin(0, 0);
    if (widthRatio > heightRatio) {
        origin.setY((targetSize.height() - scaled.height()) / 2);
    } else if (heightRatio > widthRatio) {
        origin.setX((targetSize.width() - scaled.width()) / 2);
    }
    return QRectF(origin, scaled);
}

} // namespace ui::imagegeometry
