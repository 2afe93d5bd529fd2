/*
 * Loads the program's pictures and scales, tints, greys, encodes and stretches images. imageNamed
 * looks in a process-wide cache guarded by a mutex, and on a miss decodeImageNamed finds the files
 * through resourcePath and picks a rendition. The drawInRect overloads all end in the one with a
 * composition mode, which takes its rectangles from imagegeometry::ninePieces. Apart from that
 * cache nothing is kept between calls, and apart from actualSize no function changes the image it
 * is given.
 */
#include "ui/common/ImageUtilities.h"

#include "ui/common/ImageGeometry.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

QByteArray encode(const QImage& image, const char* format, int quality) {
    if (image.isNull()) {
        return {};
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A failed write may leave some bytes in the buffer; they are dropped, so an empty array is
    // the one sign of failure.
    if (!writer.write(image)) {
        return {};
    }
    return data;
}

QString resourcePath(const QString& name) {
    const QString base = QStringLiteral(":/images/") + name;
    // The name as given comes first, so "a.png" is found without an addition; for a bare "a", the
    // PNG is preferred to the SVG.
    for (const QString& candidate :
         {base, base + QStringLiteral(".png"), base + QStringLiteral(".svg")}) {
        if (QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

// "name.png" -> "name@2x.png"; "name" -> "name@2x".
QString doubleResolutionName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty()) {
        return name + QStringLiteral("@2x");
    }
    return name.left(name.size() - suffix.size() - 1) + QStringLiteral("@2x.") + suffix;
}

} // namespace

QImage ImageUtilities::thumbnailWithWidth(const QImage& image, int width, int height) {
    const QSizeF size = image.deviceIndependentSize();
    const QSize fitted = imagegeometry::thumbnailSize(size, width, height);
    // Compared in points, so a fractional size never counts as fitting: 51 pixels at ratio 2 are
    // 25.5 points, which are cut to 25 and redrawn.
    if (QSizeF(fitted) == size) {
        return image;
    }
    if (fitted.width() <= 0 || fitted.height() <= 0) {
        return {};
    }
    return transformWidth(image, fitted.width(), fitted.height(), false);
}

QImage ImageUtilities::transformWidth(const QImage& image, qreal width, qreal height,
                                      bool /*rotate*/) {
    const int pixelWidth = qRound(width);
    const int pixelHeight = qRound(height);
    // Checked after rounding, so a width of 0.4 counts as 0 and gives a null image.
    if (pixelWidth <= 0 || pixelHeight <= 0) {
        return {};
    }
    QImage result(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    // A null source still yields a clear canvas of the requested size, unlike a size of 0.
    if (image.isNull()) {
        return result;
    }
    // Area-averaged scaling shrinks far better than the painter's bilinear filter.
    QImage scaled =
        image.scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A ratio carried over from the source would make the painter draw the copy smaller than the
    // canvas.
    scaled.setDevicePixelRatio(1);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), scaled);
    return result;
}

QByteArray ImageUtilities::jpegRepresentationWithQuality(const QImage& image, double quality) {
    // 0.85 gives 85 and 1.5 gives 100. The lower bound also keeps -1, which asks the writer for
    // its default quality, from getting through.
    const int jpegQuality = std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100);
    // A null image has no alpha channel either, so it leaves here and encode returns empty data.
    if (!image.hasAlphaChannel()) {
        return encode(image, "jpeg", jpegQuality);
    }
    // JPEG keeps no transparency; dropping the alpha of premultiplied pixels would leave black
    // where the picture was clear, so it is laid on white as a viewer would show it.
    QImage flat(image.size(), QImage::Format_RGB32);
    // With equal ratios the image drawn at the origin covers the canvas exactly.
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the encoder reads the canvas.
        QPainter painter(&flat);
        painter.drawImage(QPointF(0, 0), image);
    }
    return encode(flat, "jpeg", jpegQuality);
}

QByteArray ImageUtilities::JFIFData(const QImage& image, float quality) {
    return jpegRepresentationWithQuality(image, quality);
}

QByteArray ImageUtilities::PNGRepresentation(const QImage& image) {
    return encode(image, "png", -1);
}

void ImageUtilities::actualSize(QImage& image) {
    image.setDevicePixelRatio(1);
}

namespace {

// The program's pictures never change while it runs: each is decoded once (a grid of a
// thousand groups draws the same stand-in a thousand times), and copies share its pixels.
// Misses are not kept. Any thread may ask.
struct NamedImages {
    // Held for the lookup and for the insertion, but not while a picture is decoded.
    QMutex mutex;
    QHash<QString, QImage> images;
};

NamedImages& namedImages() {
    static NamedImages cache;
    return cache;
}

QImage decodeImageNamed(const QString& name, bool ignoreDPI);

} // namespace

QImage ImageUtilities::imageNamed(const QString& name, bool ignoreDPI) {
    // The flag is part of the key because one name can give two different results, a plain
    // rendition and one with its ratio reset.
    const QString key = (ignoreDPI ? QStringLiteral("1:") : QStringLiteral("0:")) + name;
    NamedImages& cache = namedImages();
    {
        const QMutexLocker lock(&cache.mutex);
        const auto found = cache.images.constFind(key);
        if (found != cache.images.constEnd()) {
            return *found;
        }
    }
    // Decoding runs outside the lock so that other threads can go on reading. Two threads that
    // miss together both decode, and the later insertion replaces an equal picture.
    QImage image = decodeImageNamed(name, ignoreDPI);
    if (!image.isNull()) {
        const QMutexLocker lock(&cache.mutex);
        cache.images.insert(key, image);
    }
    return image;
}

namespace {

QImage decodeImageNamed(const QString& name, bool ignoreDPI) {
    QList<QImage> renditions;
    // The plain name goes first, which is what lets renditions.front() mean "plain if there is
    // one, else the twin".
    for (const QString& candidate : {name, doubleResolutionName(name)}) {
        const QString path = resourcePath(candidate);
        if (path.isEmpty()) {
            continue;
        }
        QImage image(path);
        if (image.isNull()) {
            continue;
        }
        renditions.append(image);
        if (name.contains(QStringLiteral("@2x"))) {
            break; // a name that already asks for the twin has no twin of its own
        }
    }
    if (renditions.isEmpty()) {
        return {};
    }
    if (!ignoreDPI) {
        return renditions.front();
    }
    QList<QSize> sizes;
    for (const QImage& image : renditions) {
        sizes.append(image.size());
    }
    // With a 44 x 44 picture and an 88 x 88 twin, 44 x 44 is chosen. The size comes from this
    // list, so the loop below finds its owner.
    const QSize narrowest = imagegeometry::narrowestRepresentationSize(sizes);
    for (QImage& image : renditions) {
        if (image.size() == narrowest) {
            ImageUtilities::actualSize(image);
            return image;
        }
    }
    return {};
}

} // namespace

QImage ImageUtilities::imageWithOverlayColor(const QImage& image, const QColor& colour) {
    if (image.isNull()) {
        return {};
    }
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), image);
    // SourceIn replaces the colours but scales the new colour by the alpha already drawn, so the
    // step above must come first.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), result.deviceIndependentSize()), colour);
    return result;
}

void ImageUtilities::drawInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                                QPainter::CompositionMode operation, qreal fraction, qreal topCap,
                                qreal bottomCap, qreal leftCap, qreal rightCap) {
    if (image.isNull()) {
        return;
    }
    const qreal ratio = image.devicePixelRatio();
    const auto pieces = imagegeometry::ninePieces(rect, image.deviceIndependentSize(), topCap,
                                                  bottomCap, leftCap, rightCap);
    // Paired with restore() so the caller's painter gets back its mode, opacity and hints. Inside,
    // fraction replaces the painter's opacity instead of multiplying it.
    painter.save();
    painter.setCompositionMode(operation);
    painter.setOpacity(fraction);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& piece : pieces) {
        // Caps too big for the rectangle or the image end up here as empty or negative pieces. The
        // corners are still drawn and may then overlap, and later pieces cover earlier ones.
        if (piece.destination.width() <= 0 || piece.destination.height() <= 0 ||
            piece.source.width() <= 0 || piece.source.height() <= 0) {
            continue;
        }
        // The pieces are in points while drawImage takes its source in pixels: a 4-point cap at
        // ratio 2 is 8 pixels.
        const QRectF source(piece.source.x() * ratio, piece.source.y() * ratio,
                            piece.source.width() * ratio, piece.source.height() * ratio);
        painter.drawImage(piece.destination, image, source);
    }
    painter.restore();
}

void ImageUtilities::drawInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                                qreal topCap, qreal bottomCap, qreal leftCap, qreal rightCap) {
    drawInRect(painter, image, rect, QPainter::CompositionMode_SourceOver, 1.0, topCap, bottomCap,
               leftCap, rightCap);
}

void ImageUtilities::drawInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                                qreal heightCap, qreal widthCap) {
    // The order is top, bottom, left, right, so the height cap fills the first two places.
    drawInRect(painter, image, rect, heightCap, heightCap, widthCap, widthCap);
}

void ImageUtilities::drawInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                                qreal cap) {
    drawInRect(painter, image, rect, cap, cap, cap, cap);
}

QImage ImageUtilities::convertToGrayscale(const QImage& bitmap) {
    if (bitmap.isNull()) {
        return {};
    }
    // This format fixes the bytes as red, green, blue, alpha on every platform. The caller's
    // bitmap stays as it was, since writing through scanLine detaches shared pixels.
    QImage result = bitmap.convertToFormat(QImage::Format_RGBA8888);
    for (int row = 0; row < result.height(); ++row) {
        uchar* pixel = result.scanLine(row);
        for (int column = 0; column < result.width(); ++column, pixel += 4) {
            // The weights add up to 256, so white stays 255 and no sum overflows the byte; pure
            // red gives 77 * 255 >> 8 = 76.
            const auto grey =
                static_cast<uchar>((77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2]) >> 8);
            pixel[0] = grey;
            pixel[1] = grey;
            pixel[2] = grey;
        }
    }
    return result;
}

} // namespace ui
