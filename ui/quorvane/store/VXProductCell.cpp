/*
 * Draws one product row inside a given frame, with the rounded icon at the left and name, price
 * and period as three lines beside it, and leaves the painter as it found it.
 */
#include "ui/quorvane/store/VXProductCell.h"

#include "ui/common/ImageRounding.h"
#include "ui/quorvane/store/VXStoreProduct.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace store {

// The icon gets a square as wide as the row is high. For a frame at 0, 0 of 260 by 60, x is 66 and
// the width 260 - 66 - 10 = 184.
QRect VXProductCell::textRect(const QRect& frame) {
    const int x = frame.height() + 6;
    return {x, frame.y(), frame.x() + frame.width() - x - 10, 20};
}

void VXProductCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame,
                                          const VXStoreProduct& product, const QImage& icon,
                                          bool dark) {
    painter.save();
    if (!product.imageURL().isNull() && !icon.isNull()) {
        const QImage rounded = ui::ImageRounding::roundedAvatar(icon);
        // One inset serves both directions: a 32 pixel picture in a 60 pixel row sits 14 from the
        // left and the top.
        const int inset = static_cast<int>(std::floor((frame.height() - rounded.height()) / 2.0));
        painter.drawImage(QPoint(frame.x() + inset, frame.y() + inset), rounded);
    }
    const QRect text = textRect(frame);
    const QColor strong = dark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor weak = dark ? QColor(Qt::white) : QColor(Qt::darkGray);

    auto line = [&](const QString& value, int y, const QFont& font, const QColor& colour) {
        painter.setFont(font);
        painter.setPen(colour);
        const QRect where(frame.x() + text.x(), frame.y() + y, text.width(), text.height());
        const QString cut =
            QFontMetrics(font).elidedText(value, Qt::ElideRight, std::max(0, where.width()));
        painter.drawText(where, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, cut);
    };
    QFont bold(QStringLiteral("Helvetica"));
    bold.setPixelSize(13);
    bold.setBold(true);
    // Copied before the first line is drawn, because line() changes the painter's font.
    const QFont plain = painter.font();
    // Each line is 20 high, so the offsets 3, 23 and 43 stack them without overlap.
    line(product.name(), 3, bold, strong);
    line(product.creditsString(), 23, plain, weak);
    line(product.validForDaysString(), 43, plain, weak);
    painter.restore();
}

} // namespace store
