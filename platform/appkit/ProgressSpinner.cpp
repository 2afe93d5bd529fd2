/*
 * Draws a ring of spokes and turns it by a timer: each tick moves step_ on by one and asks for a
 * repaint, and paintEvent() works out the brightness of a spoke from step_ and from whether the
 * timer runs.
 */
#include "platform/appkit/ProgressSpinner.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace platform::appkit {

namespace {

// Twelve steps of 83 ms make a full turn in 996 ms.
constexpr int kStepMs = 83;

} // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressSpinner::startAnimation() {
    // Starting a running timer again would begin its interval anew, so repeated calls could hold
    // the spinner still.
    if (!timer_.isActive()) {
        timer_.start(kStepMs, this);
    }
}

void ProgressSpinner::stopAnimation() {
    timer_.stop();
    update();
}

void ProgressSpinner::setColor(const QColor& colour) {
    colour_ = colour;
    update();
}

void ProgressSpinner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double side = std::min(width(), height());
    const double outer = side / 2;
    const double inner = outer * 0.45;
    const double thickness = std::max(2.0, side / 12);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke of the current step is brightest, the ones behind it fade.
        const int age = (step_ - spoke + kSpokes) % kSpokes;
        QColor colour = colour_;
        // Age 0 gives 1.0 and age 11 gives 0.23; at step 0, spoke 11 has age 1 and so 0.93.
        colour.setAlphaF(isAnimating() ? 1.0F - 0.07F * static_cast<float>(age) : 0.35F);
        painter.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
        // The round cap reaches half the thickness past the line's end, so the line stops that
        // much short of the edge.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -(outer - thickness / 2)));
        painter.rotate(360.0 / kSpokes);
    }
}

void ProgressSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        step_ = (step_ + 1) % kSpokes;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace platform::appkit
