/*
 * Draws the tile in layers on a canvas of fixed size and scales the finished image at the end. The
 * order matters: the icon comes first, the paling covers only what the icon made opaque, and the
 * badges follow so that they keep their full colours while disconnected. Both badges share one
 * helper, which measures the text, asks BadgeGeometry for the shape and turns it upside down for
 * the painter.
 */
#include "ui/common/DockTilePainter.h"

#include "ui/common/BadgeGeometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace ui {

namespace {

QFont badgeFont() {
    QFont font;
    font.setBold(true);
    // Sized in pixels, not points, so the text keeps its proportion to the tile whatever the
    // screen's resolution.
    font.setPixelSize(24);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    return font;
}

// One badge from the tile's geometry (y upwards) on a painter whose y grows downwards.
void drawBadge(QPainter& painter, const QString& text, bool atTop, const QColor& fill) {
    const QFont font = badgeFont();
    // Measured with the very font that is drawn below; the badge's width follows from this, so
    // both must change together.
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    const QSizeF tile(DockTilePainter::kTileSize, DockTilePainter::kTileSize);
    const BadgeGeometry::TileBadge badge = atTop ? BadgeGeometry::tileLabelBadge(tile, textSize)
                                                 : BadgeGeometry::tileBadge(tile, textSize);
    const QRectF shape = BadgeGeometry::flipped(badge.badge, tile.height());
    // Drawn from the top of its rectangle, which centres the text in the badge.
    const QRectF textRect = BadgeGeometry::flipped(badge.text, tile.height());

    QPainterPath path;
    path.addRoundedRect(shape, badge.radius, badge.radius);
    painter.fillPath(path, fill);
    // The one pixel outline is centred on the edge, so half of it lies outside the filled shape.
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.75F), 1));
    painter.drawPath(path);

    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(textRect.x(), textRect.y(), textRect.width(), textSize.height()),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace

QImage DockTilePainter::paint(const Tile& tile, int size) {
    QImage canvas(kTileSize, kTileSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the paling relies on the empty ones being
    // transparent.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRectF bounds(0, 0, kTileSize, kTileSize);
        if (!tile.applicationIcon.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            // Stretched to the whole tile, whatever the icon's own shape.
            painter.drawImage(bounds, tile.applicationIcon);
        }
        if (!tile.connected) {
            // Pales the picture only where it is opaque.
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(bounds, QColor::fromRgbF(1, 1, 1, 0.5F));
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (tile.secondaryBadge != 0) {
            drawBadge(painter, QString::number(tile.secondaryBadge), false,
                      QColor::fromRgbF(0.3803921568627451F, 0.43529411764705883F,
                                       0.5372549019607843F, 1.0F));
        }
        if (!tile.label.isEmpty()) {
            drawBadge(painter, tile.label, true, QColor(214, 48, 40));
        }
    }
    // A size of zero or less gives the full tile instead of an empty image. Otherwise everything
    // shrinks together: at 32 the tile is a quarter as large, and the 24 pixel text becomes 6
    // pixels high.
    if (size == kTileSize || size <= 0) {
        return canvas;
    }
    return canvas.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace ui
