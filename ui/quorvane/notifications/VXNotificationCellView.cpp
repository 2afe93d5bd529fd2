/*
 * Lays out and paints one notification row. drawInteriorWithFrame loads the icon, lets compute
 * place the parts with heights that measure finds for the wrapped texts, then draws each text in
 * the font it was measured with. Only the frame's position and width enter the layout; the height
 * comes out of it and is returned, so the caller can learn that a row needs more or less room than
 * it had.
 */
#include "ui/quorvane/notifications/VXNotificationCellView.h"

#include "ui/quorvane/notifications/VXNotificationItem.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <limits>

namespace notifications {

namespace {

// Must stay the length of the prefix that VXNotificationItem::imageURLForType writes, since
// iconResource cuts by count and does not check the text.
constexpr int kBundlePrefixLength = 9; // "bundle://"
const QSizeF kIconSize(16, 16);

} // namespace

// Example: a frame at 0,0 that is 300 wide, with a 16 by 16 icon, gives left 6, top 10, width 288,
// iconX 14, titleX 30 and titleWidth 258. With text heights 15, 14 and 28 the icon's top is 10 +
// 7.5 - 8 = 9.5, which centres it on the title, the description starts at 39 and the row is 77
// high.
VXNotificationCellGeometry
VXNotificationCellGeometry::compute(const QRectF& frame, const QSizeF& iconSize,
                                    const std::function<double(int, double)>& measure) {
    VXNotificationCellGeometry geometry;
    const double left = frame.x() + 6;
    const double top = frame.y() + 10;
    const double width = frame.width() - 2 * left;
    const double iconX = left + iconSize.width() / 2;
    const double titleX = iconX + iconSize.width();
    const double titleWidth = width - titleX;
    const double th = measure(0, titleWidth);
    geometry.title = QRectF(titleX, top, titleWidth, th);
    geometry.icon =
        QRectF(iconX, top + th / 2 - iconSize.height() / 2, iconSize.width(), iconSize.height());
    const double tsh = measure(1, width);
    geometry.timestamp = QRectF(left, top + th, width, tsh);
    const double dh = measure(2, width);
    geometry.description = QRectF(left, top + th + tsh, width, dh);
    geometry.height = th + tsh + dh + 20;
    return geometry;
}

QString VXNotificationCellView::iconResource(const QString& imageURL) {
    return QStringLiteral(":/images/notifications/") + imageURL.mid(kBundlePrefixLength);
}

QFont VXNotificationCellView::titleFont() {
    QFont font = textFont();
    font.setBold(true);
    return font;
}

QFont VXNotificationCellView::textFont() {
    QFont font;
    font.setPixelSize(12);
    return font;
}

double VXNotificationCellView::measure(const QString& text, const QFont& font, double width) {
    // An empty text takes no height, so a row without a time has its description directly under
    // the title.
    if (text.isEmpty() || width <= 0) {
        return 0;
    }
    const QFontMetricsF metrics(font);
    // The rectangle is practically unbounded in height, so the wrapping alone decides the result.
    return metrics
        .boundingRect(QRectF(0, 0, width, std::numeric_limits<double>::max() / 4), Qt::TextWordWrap,
                      text)
        .height();
}

double VXNotificationCellView::drawInteriorWithFrame(QPainter& painter, const QRectF& frame,
                                                     bool dark) const {
    const QFont title = titleFont();
    const QFont text = textFont();
    const QPixmap icon(iconResource(item_.imageURL()));
    // A picture that did not load still reserves the usual icon space, which keeps the titles
    // aligned from row to row.
    const QSizeF iconSize = icon.isNull() ? kIconSize : QSizeF(icon.deviceIndependentSize());
    const VXNotificationCellGeometry geometry =
        VXNotificationCellGeometry::compute(frame, iconSize, [&](int part, double width) {
            switch (part) {
            case 0:
                return measure(item_.text(), title, width);
            case 1:
                return measure(item_.timestamp(), text, width);
            default:
                return measure(item_.caption(), text, width);
            }
        });
    painter.save();
    if (!icon.isNull()) {
        painter.drawPixmap(geometry.icon, icon, QRectF(icon.rect()));
    }
    const auto draw = [&painter](const QString& string, const QFont& font, const QColor& colour,
                                 const QRectF& rect) {
        painter.setFont(font);
        painter.setPen(colour);
        // drawText never reads markup: server text stays text.
        painter.drawText(rect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, string);
    };
    draw(item_.text(), title, dark ? Qt::white : Qt::black, geometry.title);
    draw(item_.timestamp(), text, dark ? Qt::white : Qt::gray, geometry.timestamp);
    draw(item_.caption(), text, dark ? Qt::white : Qt::darkGray, geometry.description);
    painter.restore();
    return geometry.height;
}

} // namespace notifications
