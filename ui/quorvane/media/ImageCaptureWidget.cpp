/*
 * Paints the live camera picture with its hint and shows a spinner until a session's first frame
 * arrives. control_ runs the capture and holds the latest frame; this widget is its display and
 * reads that frame back whenever it paints. Frame notices come from the capture thread and are
 * queued to the main thread, while clicks go to control_.
 */
#include "ui/quorvane/media/ImageCaptureWidget.h"

#include "platform/appkit/ProgressSpinner.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace media {

namespace {

// The hint sits at the foot of the view, 10 points up.
constexpr int kHintInset = 10;

} // namespace

ImageCaptureWidget::ImageCaptureWidget(CameraSource& cameras, ui::AlertPresenter& alerts,
                                       QWidget* parent)
    : QWidget(parent), self_(this), control_(cameras, *this, alerts) {
    setMinimumSize(320, 240);
    spinner_ = new platform::appkit::ProgressSpinner(this);
    spinner_->setFixedSize(kSpinnerSize, kSpinnerSize);
    spinner_->hide();
}

ImageCaptureWidget::~ImageCaptureWidget() {
    // Ends the capture while the widget is still whole, since a running session calls back into
    // it.
    control_.EndCapture();
}

bool ImageCaptureWidget::isSpinnerVisible() const {
    // Tests the spinner's own hidden flag, so the answer doesn't depend on whether its parent is
    // on screen.
    return !spinner_->isHidden();
}

void ImageCaptureWidget::setHintVisible(bool visible) {
    hintVisible_ = visible;
    update();
}

void ImageCaptureWidget::showSpinner() {
    spinner_->show();
    spinner_->raise();
    spinner_->startAnimation();
}

void ImageCaptureWidget::hideSpinner() {
    spinner_->stopAnimation();
    spinner_->hide();
}

void ImageCaptureWidget::frameDidArrive(bool first) {
    // From the capture thread: widgets are touched only on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view = self_, first] {
            // The widget may have been destroyed while this call waited in the queue.
            if (view == nullptr) {
                return;
            }
            if (first) {
                view->hideSpinner();
            }
            // Qt may merge several updates into one paint, which then shows only the newest frame.
            view->update();
        },
        Qt::QueuedConnection);
}

void ImageCaptureWidget::setHintText(const QString& text) {
    hint_ = text;
    update();
}

void ImageCaptureWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage frame = control_.GetCurrentFrame();
    if (!frame.isNull()) {
        // The frame keeps its proportions and the rest stays black: 640 x 480 in a 320 x 400 view
        // is drawn at 320 x 240.
        QRect target(QPoint(0, 0), frame.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }
    if (hintVisible_ && !hint_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(0, 0, 0, -kHintInset), Qt::AlignHCenter | Qt::AlignBottom,
                         hint_);
    }
}

void ImageCaptureWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    control_.mouseDown();
}

void ImageCaptureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The spinner is in no layout, so it is centred again by hand at each resize.
    spinner_->move(width() / 2 - kSpinnerSize / 2, height() / 2 - kSpinnerSize / 2);
}

} // namespace media
