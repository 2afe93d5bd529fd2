/*
 * Shortens a text to its rectangle's width by the font's own metrics and paints it there; the
 * painter keeps the font and pen set here.
 */
#include "ui/quorvane/lists/common/ElidedLine.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lists {

void drawElidedLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                    const QColor& colour) {
    if (rect.width() <= 0) {
        return;
    }
    painter.setFont(font);
    painter.setPen(colour);
    const QString elided =
        QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width(), Qt::TextSingleLine);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
}

} // namespace lists
