#include "ui/quorvane/chat/VXButton.h"

#include <QMouseEvent>

namespace chat {

VXButton::VXButton(QWidget* parent) : QToolButton(parent) {}

void VXButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QToolButton::mousePressEvent(event);
        return;
    }
    setDown(true);
    if (mouseDown) {
        mouseDown();
    }
    event->accept();
}

void VXButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    setDown(false);
    if (mouseUp) {
        mouseUp();
    }
    event->accept();
}

} // namespace chat
