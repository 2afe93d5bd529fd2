/*
 * Takes over the painting of a button through an event filter: install attaches the cell, and
 * eventFilter then answers the button's paint events itself, drawing the bezel first and the title
 * over it, while other events go on to the button.
 */
#include "ui/quorvane/notifications/VXNotificationButtonCell.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace notifications {

VXNotificationButtonCell* VXNotificationButtonCell::install(QAbstractButton& button) {
    auto* const cell = new VXNotificationButtonCell(&button);
    button.installEventFilter(cell);
    button.update();
    return cell;
}

void VXNotificationButtonCell::drawBezelWithFrame(QPainter& painter, const QRectF& frame,
                                                  bool highlighted) {
    const QColor light = QColor::fromRgbF(0.22F, 0.74F, 0.97F, 1.0F);
    const QColor dark = QColor::fromRgbF(0.1F, 0.62F, 0.85F, 1.0F);
    QLinearGradient gradient(QPointF(frame.center().x(), frame.top()),
                             QPointF(frame.center().x(), frame.bottom()));
    // While pressed, both stops are dark, so the gradient becomes a flat dark fill.
    gradient.setColorAt(0, highlighted ? dark : light);
    gradient.setColorAt(1, dark);
    painter.fillRect(frame, gradient);
    painter.setPen(QPen(Qt::black, 1));
    // A pen 1 wide centred on y 0.5 covers y 0 to 1, so the line fills one row instead of
    // straddling two.
    painter.drawLine(QPointF(0, 0.5), QPointF(frame.right(), 0.5));
}

bool VXNotificationButtonCell::eventFilter(QObject* watched, QEvent* event) {
    auto* const button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || event->type() != QEvent::Paint) {
        return false;
    }
    QPainter painter(button);
    drawBezelWithFrame(painter, QRectF(button->rect()), button->isDown());
    painter.setPen(button->palette().color(QPalette::ButtonText));
    painter.setFont(button->font());
    // The title is ours ("3 New Notifications"); shown as plain text all the same.
    painter.drawText(button->rect(), Qt::AlignCenter, button->text());
    // True ends the event here; with false the button's own painting would run next and cover
    // this.
    return true;
}

} // namespace notifications
