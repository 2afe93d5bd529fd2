#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>

namespace ui {

// The numbers behind the unread badges, apart from their drawing.
class BadgeGeometry final {
public:
    BadgeGeometry() = delete;

    // What the application tile shows: the private-conversation unread count as the tile's
    // own label (empty when 0), and the rest of the unmuted count in the second badge.
    struct TileCounts {
        QString label;
        std::int32_t secondaryBadge = 0;
    };
    // unreadUnmuted: "messages.unread.unmuted"; privateTotal: the unread messages of private
    // conversations.
    [[nodiscard]] static TileCounts tileCounts(std::int64_t unreadUnmuted,
                                               std::int64_t privateTotal);

    // The second badge of a tile of the given size for a text of the given size, in the
    // tile's own coordinates with y growing upwards from the bottom edge: the badge at the
    // bottom right, its corner radius, and the rectangle the centred text is drawn into from
    // its top.
    struct TileBadge {
        QRectF badge;
        double radius = 0;
        QRectF text;
    };
    [[nodiscard]] static TileBadge tileBadge(QSizeF tile, QSizeF text);

    // The tile's label badge: the same shape at the top right.
    [[nodiscard]] static TileBadge tileLabelBadge(QSizeF tile, QSizeF text);

    // A rectangle of coordinates with y growing upwards turned into one with y growing
    // downwards, in a space of the given height.
    [[nodiscard]] static QRectF flipped(const QRectF& rect, double height);

    // The count badge at the right edge of a list cell.
    struct CellMetrics {
        int bufferLeft = 4;
        int bufferLeftSmall = 2;
        int circleBufferRight = 5;
        int textHeight = 14;
        int xRadius = 7;
        int yRadius = 8;
        int textSmall = 20;
    };
    struct CellBadge {
        QRectF badge;
        // Where the text is drawn from.
        QPointF textOrigin;
    };
    [[nodiscard]] static CellBadge cellBadge(const QRectF& frame, double textWidth,
                                             const CellMetrics& metrics);
};

} // namespace ui
