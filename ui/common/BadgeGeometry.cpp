/*
 * Computes the numbers and rectangles of the unread badges on the application tile and in list
 * cells. The tile's label badge is derived from its second badge, so a change to the latter's
 * shape moves both.
 */
#include "ui/common/BadgeGeometry.h"

#include <algorithm>
#include <cmath>

namespace ui {

BadgeGeometry::TileCounts BadgeGeometry::tileCounts(std::int64_t unreadUnmuted,
                                                    std::int64_t privateTotal) {
    TileCounts counts;
    if (privateTotal != 0) {
        counts.label = QString::number(privateTotal);
    }
    // With 12 unread and 5 of them private, the label is "5" and the second badge 7.
    counts.secondaryBadge = static_cast<std::int32_t>(unreadUnmuted - privateTotal);
    return counts;
}

// A 100 x 100 tile with a 20 x 10 text gives a badge at (60, 5) of 35 x 25, radius 12, and a text
// rectangle starting at y = 5 - 7 = -2.
BadgeGeometry::TileBadge BadgeGeometry::tileBadge(QSizeF tile, QSizeF text) {
    const double width = tile.width();
    const double height = tile.height();
    const double badgeHeight = 0.25 * height;
    const double badgeWidth = 0.15 * width + text.width();
    TileBadge badge;
    badge.badge = QRectF(0.95 * width - badgeWidth, 0.05 * height, badgeWidth, badgeHeight);
    badge.radius = std::floor(badgeHeight / 2);
    badge.text =
        QRectF(badge.badge.x(), 0.05 * height - std::floor((badgeHeight - text.height()) / 2),
               badgeWidth, badgeHeight);
    return badge;
}

BadgeGeometry::TileBadge BadgeGeometry::tileLabelBadge(QSizeF tile, QSizeF text) {
    TileBadge badge = tileBadge(tile, text);
    // Mirrored across the tile's middle line: as far from the top as the other is from the
    // bottom.
    const double shift = tile.height() - 2 * badge.badge.y() - badge.badge.height();
    badge.badge.translate(0, shift);
    badge.text.translate(0, shift);
    return badge;
}

QRectF BadgeGeometry::flipped(const QRectF& rect, double height) {
    return {rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()};
}

BadgeGeometry::CellBadge BadgeGeometry::cellBadge(const QRectF& frame, double textWidth,
                                                  const CellMetrics& metrics) {
    const int width =
        std::max(static_cast<int>(2 * metrics.bufferLeft + textWidth), metrics.textSmall);
    const int x = static_cast<int>(frame.x() + frame.width() - metrics.circleBufferRight - width);
    const int y = static_cast<int>((frame.height() - metrics.textHeight) / 2 + frame.y());
    CellBadge badge;
    badge.badge = QRectF(x, y, width, metrics.textHeight);
    double textX = x + metrics.bufferLeft;
    // At the minimum width the text moves further in. With the default metrics a text 8 wide gets
    // a badge of 20 and starts at 4 + 2 = 6, leaving 6 on either side.
    if (width == metrics.textSmall) {
        textX += metrics.bufferLeftSmall;
    }
    badge.textOrigin = QPointF(textX, y);
    return badge;
}

} // namespace ui
