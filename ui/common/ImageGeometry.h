#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <span>
#include <vector>

// The arithmetic behind the image utilities, kept apart from any pixel so that it can be
// checked on its own. Rectangles are in Qt's coordinates: y grows downwards.
namespace ui::imagegeometry {

// The size that an image of the given point size gets when it is fitted into a box: the
// width is brought down to the box first, then the height, keeping the aspect ratio, and
// both sides are cut to whole numbers. Never larger than the image; a side may come out 0.
[[nodiscard]] QSize thumbnailSize(const QSizeF& imageSize, int boxWidth, int boxHeight);

// One piece of a nine-piece drawing: where it goes and which part of the image it shows
// (in the image's points).
struct ImagePiece {
    QRectF destination;
    QRectF source;
    friend bool operator==(const ImagePiece&, const ImagePiece&) = default;
};

// The pieces that draw an image stretched into a rectangle while its four caps keep their
// size, in drawing order: the bottom row (left corner, edge, right corner) when the bottom
// cap is set, the right edge, the left edge, the centre, then the top row (edge, right
// corner, left corner) when the top cap is set. Corners and side edges are left out where
// their cap is 0. Negative caps count as 0. The top cap is the image's top rows and lands
// at the rectangle's top; pieces whose sizes come out negative are still listed.
[[nodiscard]] std::vector<ImagePiece> ninePieces(const QRectF& destination, const QSizeF& imageSize,
                                                 qreal topCap, qreal bottomCap, qreal leftCap,
                                                 qreal rightCap);

// Of several renditions of one picture, the pixel size of the narrowest: the first one
// counts, a later one only when it is strictly narrower. An empty list gives 0 x 0.
[[nodiscard]] QSize narrowestRepresentationSize(std::span<const QSize> pixelSizes);

// Where an image goes when it is centred, unscaled, on a frame: half the difference of the
// sides, rounded down (negative when the image is the larger).
[[nodiscard]] QPointF centredOrigin(const QSizeF& frameSize, const QSizeF& imageSize);

// Where an image is drawn so that it fills the target, scaled by the larger of the two side
// ratios and centred along the side that overflows; the overflow falls outside the target.
// An empty image gives an empty rectangle.
[[nodiscard]] QRectF scaleAndCropRect(const QSizeF& imageSize, const QSizeF& targetSize);

} // namespace ui::imagegeometry
