#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace ui {

// What the whole user interface does to pictures: fitting them into a box, redrawing them at
// a size, encoding them, tinting them, turning them grey and drawing them stretched from
// nine pieces. Stateless; a null image stands for "no image". Sizes are in points (an
// image's pixel size divided by its device pixel ratio); new images have a ratio of 1
// unless they copy the receiver's.
class ImageUtilities final {
public:
    ImageUtilities() = delete;

    // The image shrunk to fit the box, keeping its aspect ratio and never enlarged; the image
    // itself (shared, not copied) when it already fits; null when a side would become 0.
    [[nodiscard]] static QImage thumbnailWithWidth(const QImage& image, int width, int height);

    // A new image of exactly width x height with the whole image drawn into it; the aspect
    // ratio is not kept. The rotate flag is accepted and does nothing.
    [[nodiscard]] static QImage transformWidth(const QImage& image, qreal width, qreal height,
                                               bool rotate);

    // JPEG data at a quality from 0 to 1; empty for a null image. A picture with transparency
    // is laid on white first.
    [[nodiscard]] static QByteArray jpegRepresentationWithQuality(const QImage& image,
                                                                  double quality);
    // The same JPEG data as jpegRepresentationWithQuality.
    [[nodiscard]] static QByteArray JFIFData(const QImage& image, float quality);
    // PNG data; empty for a null image.
    [[nodiscard]] static QByteArray PNGRepresentation(const QImage& image);

    // Takes the image's pixel size as its point size.
    static void actualSize(QImage& image);

    // A picture of the program's own (resource ":/images/<name>", ".png" or ".svg" added when
    // the name has no such file). A "@2x" twin is a second rendition at twice the resolution.
    // Normally the plain rendition is returned, or the twin when it is the only one; with
    // ignoreDPI the narrowest rendition is returned with its pixel size as its point size.
    // Null when there is no such picture.
    [[nodiscard]] static QImage imageNamed(const QString& name, bool ignoreDPI);

    // A copy of the image's shape (its alpha) filled with one colour.
    [[nodiscard]] static QImage imageWithOverlayColor(const QImage& image, const QColor& colour);

    // Draws the image stretched into the rectangle from nine pieces: the corners keep their
    // size, the edges stretch along one side and the centre along both. Pieces that come out
    // empty (a rectangle smaller than the caps) are not drawn.
    static void drawInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                           QPainter::CompositionMode operation, qreal fraction, qreal topCap,
                           qreal bottomCap, qreal leftCap, qreal rightCap);
    // The same over what is there, fully opaque.
    static void drawInRect(QPainter& painter, const QImage& image, const QRectF& rect, qreal topCap,
                           qreal bottomCap, qreal leftCap, qreal rightCap);
    // The same with top and bottom caps of heightCap and left and right caps of widthCap.
    static void drawInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                           qreal heightCap, qreal widthCap);
    // The same with one cap on every side.
    static void drawInRect(QPainter& painter, const QImage& image, const QRectF& rect, qreal cap);

    // A grey copy of a bitmap: grey = (77 red + 150 green + 29 blue) >> 8 on each pixel of its
    // 8-bit RGBA form (not premultiplied), alpha kept. Other layouts are converted to that
    // form first. The result is 8-bit RGBA of the same pixel size.
    [[nodiscard]] static QImage convertToGrayscale(const QImage& bitmap);
};

} // namespace ui
