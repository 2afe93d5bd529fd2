/*
 * Lays a half-dark sheet with a centred spinner over the parent and takes the mouse clicks that
 * land on it. Showing and hiding both work through one opacity effect, set at once or driven by
 * fade_, and a generation count tells a late hide whether the mask has been shown again since.
 */
#include "platform/appkit/VXProgressMaskView.h"

#include "platform/appkit/ProgressSpinner.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

namespace platform::appkit {

namespace {

constexpr int kSpinnerSide = 50;

} // namespace

VXProgressMaskView::VXProgressMaskView(QWidget* parent)
    : QWidget(parent), spinner_(new ProgressSpinner(this)),
      opacity_(new QGraphicsOpacityEffect(this)),
      fade_(new QPropertyAnimation(opacity_, "opacity", this)) {
    setGraphicsEffect(opacity_);
    fade_->setDuration(kFadeMs);
    if (parent != nullptr) {
        setGeometry(parent->rect());
    }
    spinner_->setGeometry(spinnerFrame(size()));
    hide();
}

VXProgressMaskView::~VXProgressMaskView() = default;

QRect VXProgressMaskView::spinnerFrame(QSize maskSize) {
    // A mask 301 wide gives 150 - 25 = 125 as the spinner's left edge.
    const int x = static_cast<int>(std::floor(maskSize.width() * 0.5)) - kSpinnerSide / 2;
    const int y = static_cast<int>(std::floor(maskSize.height() * 0.5)) - kSpinnerSide / 2;
    return {x, y, kSpinnerSide, kSpinnerSide};
}

double VXProgressMaskView::alphaValue() const {
    return opacity_->opacity();
}

void VXProgressMaskView::setAlpha(double alpha) {
    // A fade still running would overwrite the new opacity at its next frame.
    fade_->stop();
    opacity_->setOpacity(alpha);
}

void VXProgressMaskView::fadeTo(double alpha) {
    fade_->stop();
    // Starting from the present opacity lets a fade that breaks off another go on without a jump.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(alpha);
    fade_->start();
}

void VXProgressMaskView::showAnimated(bool animated) {
    // This outdates a hide that is still waiting: if that hide noted 1, the count is now 2, and
    // its timer leaves the mask up.
    ++generation_;
    setAlpha(0);
    show();
    raise();
    spinner_->startAnimation();
    if (animated) {
        fadeTo(1);
    } else {
        setAlpha(1);
    }
}

void VXProgressMaskView::hideAnimated(bool animated) {
    int delayMs = 0;
    if (animated) {
        delayMs = fade_->duration();
        fadeTo(0);
    } else {
        setAlpha(0);
    }
    const unsigned shown = generation_;
    // With the mask as context, the call is dropped if the mask is destroyed first. Without
    // animation the delay is 0, yet hide() still waits for the event loop.
    QTimer::singleShot(delayMs, this, [this, shown] {
        if (shown == generation_) {
            // The fade may still be a frame short of its end.
            setAlpha(0);
            hide();
        }
    });
}

void VXProgressMaskView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

void VXProgressMaskView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Flexible margins on every side keep the spinner in the middle.
    spinner_->setGeometry(spinnerFrame(size()));
}

void VXProgressMaskView::mousePressEvent(QMouseEvent* event) {
    // An accepted press stops here; an ignored one would pass on to the parent.
    event->accept();
}

void VXProgressMaskView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void VXProgressMaskView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace platform::appkit
