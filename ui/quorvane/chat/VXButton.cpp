#include "ui/quorvane/chat/VXButton.h"

#include <QApplication>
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
    // A press answered with an alert never sees its release, which goes to the alert: the
    // button comes up now rather than stay pressed.
    if (QWidget* const modal = QApplication::activeModalWidget();
        modal != nullptr && modal != window()) {
        setDown(false);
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
