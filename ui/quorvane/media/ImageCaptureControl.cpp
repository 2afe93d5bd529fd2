#include "ui/quorvane/media/ImageCaptureControl.h"

#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"

namespace media {

void ImageCaptureControl::FrameStore::deliver(const QImage& newFrame) {
    bool first = false;
    QImage previous;
    {
        std::lock_guard<std::mutex> guard(lock);
        previous = std::exchange(frame, newFrame);
        first = std::exchange(waitingForFirst, false);
    }
    // The previous frame goes after the lock; the display hears of the new one.
    previous = QImage();
    display->frameDidArrive(first);
}

ImageCaptureControl::ImageCaptureControl(CameraSource& cameras, ImageCaptureDisplay& display,
                                         ui::AlertPresenter& alerts)
    : cameras_(cameras), display_(display), alerts_(alerts) {}

ImageCaptureControl::~ImageCaptureControl() {
    EndCapture();
}

void ImageCaptureControl::mouseDown() {
    if (onClicked_) {
        onClicked_();
    }
}

void ImageCaptureControl::setTextLayer(const QString& text) {
    display_.setHintText(text);
}

bool ImageCaptureControl::SetCaptureDevice(const CameraDevice& device) {
    EndCapture();
    auto store = std::make_shared<FrameStore>();
    store->display = &display_;
    QString error;
    std::unique_ptr<CaptureSession> session = cameras_.startSession(
        device, [store](const QImage& frame) { store->deliver(frame); }, error);
    if (session == nullptr) {
        alerts_.present(ui::Alert{error.isEmpty() ? ui::LocalizedString("The camera could not "
                                                                        "be opened.")
                                                  : error,
                                  QString(),
                                  {ui::LocalizedString("OK")},
                                  nullptr},
                        [](int /*button*/) {});
        return false;
    }
    // A frame that came already reaches the display through the main loop, after this.
    display_.showSpinner();
    store_ = std::move(store);
    session_ = std::move(session);
    return true;
}

void ImageCaptureControl::EndCapture() {
    // The session stops first, so that no frame lands after the held one is let go.
    session_.reset();
    if (store_ != nullptr) {
        std::lock_guard<std::mutex> guard(store_->lock);
        store_->frame = QImage();
    }
    store_.reset();
}

QImage ImageCaptureControl::GetCurrentFrame() const {
    if (store_ == nullptr) {
        return {};
    }
    // Copied under the lock that the capture thread replaces the frame under, so that the
    // copy owns its pixels whatever arrives next.
    std::lock_guard<std::mutex> guard(store_->lock);
    return store_->frame.copy();
}

} // namespace media
