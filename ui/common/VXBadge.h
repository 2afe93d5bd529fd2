#pragma once

#include "ui/common/BadgeGeometry.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace ui {

// A small rounded count badge at the right edge of a list cell (contact and group rows).
class VXBadge final {
public:
    VXBadge() = default;

    // Draws the badge for the text inside the cell's frame (y growing downwards) and returns
    // the badge's left edge.
    double drawWithFrame(QPainter& painter, const QRectF& frame, const QString& text,
                         bool highlighted) const;

    [[nodiscard]] const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& colour) { backgroundColor_ = colour; }
    [[nodiscard]] int badgeCircleBufferRight() const { return metrics_.circleBufferRight; }
    void setBadgeCircleBufferRight(int buffer) { metrics_.circleBufferRight = buffer; }
    [[nodiscard]] const BadgeGeometry::CellMetrics& metrics() const { return metrics_; }

    // The text's font: bold, 11 points, letters 0.25 points closer.
    [[nodiscard]] static QFont badgeFont();
    // The text colour on a highlighted (white) badge.
    [[nodiscard]] static QColor highlightedTextColor();

private:
    BadgeGeometry::CellMetrics metrics_;
    QColor backgroundColor_ =
        QColor::fromRgbF(0.592156862745098F, 0.6588235294117647F, 0.7803921568627451F, 1.0F);
};

} // namespace ui
