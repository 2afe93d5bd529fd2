/*
 * Paints a rounded count badge and reports its left edge. The text width goes through
 * BadgeGeometry together with the cell frame and the stored metrics; the resulting rectangle is
 * filled first and the text is drawn over it.
 */
#include "ui/common/VXBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace ui {

QFont VXBadge::badgeFont() {
    QFont font;
    font.setBold(true);
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    return font;
}

QColor VXBadge::highlightedTextColor() {
    return QColor(56, 117, 215);
}

double VXBadge::drawWithFrame(QPainter& painter, const QRectF& frame, const QString& text,
                              bool highlighted) const {
    // Measured in the default font, as the badge's width rule wants; drawn in the badge font.
    const double textWidth = QFontMetricsF(QFont()).horizontalAdvance(text);
    const BadgeGeometry::CellBadge badge = BadgeGeometry::cellBadge(frame, textWidth, metrics_);

    // The antialiasing hint, font and pen set below must not leak into whatever the caller paints
    // next with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(badge.badge, metrics_.xRadius, metrics_.yRadius);
    // Highlighting swaps the scheme: white fill with blue text instead of backgroundColor_ with
    // white text.
    painter.fillPath(path, highlighted ? QColor(Qt::white) : backgroundColor_);

    painter.setFont(badgeFont());
    painter.setPen(highlighted ? highlightedTextColor() : QColor(Qt::white));
    // Starts at the computed origin and ends at the badge's right edge, so left alignment keeps
    // the geometry's left padding.
    const QRectF textRect(badge.textOrigin,
                          QSizeF(badge.badge.right() - badge.textOrigin.x(), badge.badge.height()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
    return badge.badge.x();
}

} // namespace ui
