/*
 * Drives the camera sheet through two modes: live mode runs the selected camera, picture mode
 * shows a still and has the capture ended. Presenting the sheet lists the cameras and picks the
 * starting mode; a click in the live view or a send from live mode takes a frame and moves to
 * picture mode, and the capture button goes back. Mode switches pass through displayVideoCapture,
 * which keeps inCaptureMode_, the visible widgets and the capture in step. The chooser's index is
 * used as a position in videoDevices_, so titles and devices must keep the same order.
 */
#include "ui/quorvane/media/CameraCaptureController.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/media/ImageCaptureControl.h"

namespace media {

CameraCaptureController::CameraCaptureController(CameraCaptureView& view, CameraSource& cameras,
                                                 ui::AlertPresenter& alerts,
                                                 const ImageEncoder* encoder)
    : MediaPickerController(view, alerts, encoder), cameraView_(view), cameras_(cameras) {}

QSize CameraCaptureController::fittedFrameSize(QSize frame) {
    const int width = frame.width();
    const int height = frame.height();
    // Empty or negative sizes come back unchanged too, which also keeps zero out of the divisions
    // below.
    if ((width <= kMaxWidth && height <= kMaxHeight) || width <= 0 || height <= 0) {
        return frame;
    }
    // Single precision, as the sides are kept.
    if (width - kMaxWidth > height - kMaxHeight) {
        // The width overflows by more pixels: 1280 x 720 is over by 640 and 240, so the height
        // becomes 640 * 720 / 1280 = 360.
        const float fitted =
            static_cast<float>(kMaxWidth) * static_cast<float>(height) / static_cast<float>(width);
        return {kMaxWidth, static_cast<int>(fitted)};
    }
    // The height overflows by more, or by as much: 800 x 640 is over by 160 both ways and becomes
    // 600 x 480.
    const float fitted =
        static_cast<float>(kMaxHeight) * static_cast<float>(width) / static_cast<float>(height);
    return {static_cast<int>(fitted), kMaxHeight};
}

void CameraCaptureController::presentModalForWindow(const void* window) {
    MediaPickerController::presentModalForWindow(window);
    videoDevices_ = cameras_.videoInputDevices();
    QStringList titles;
    for (const CameraDevice& device : videoDevices_) {
        titles.append(device.displayName);
    }
    cameraView_.setDeviceTitles(titles);
    cameraView_.captureView().setOnClicked([this] { captureImage(); });
    cameraView_.captureView().setTextLayer(ui::LocalizedString("Click to capture"));
    const bool haveCamera = !videoDevices_.empty();
    cameraView_.setCaptureButtonEnabled(haveCamera);
    // Comes after the titles are set, because live mode starts the device at the chooser's
    // selected index.
    displayVideoCapture(haveCamera);
    if (!haveCamera) {
        // An empty frame alone would not say why there is nothing to send.
        cameraView_.showNoCamera(ui::LocalizedString(
            "No camera was found. Connect a camera, then open this window again."));
    }
}

void CameraCaptureController::displayVideoCapture(bool capture) {
    inCaptureMode_ = capture;
    if (capture) {
        captureDeviceChanged();
        cameraView_.setImageViewVisible(false);
        cameraView_.setCaptureButtonVisible(false);
        cameraView_.setCaptureViewVisible(true);
        cameraView_.setDeviceChooserVisible(true);
        cameraView_.setHintVisible(true);
        // Sending is possible without a picture here, since sendButtonClicked takes one first.
        cameraView_.setSendButtonEnabled(true);
        return;
    }
    cameraView_.setImageViewVisible(true);
    cameraView_.setCaptureButtonVisible(true);
    cameraView_.setCaptureViewVisible(false);
    cameraView_.setDeviceChooserVisible(false);
    cameraView_.setHintVisible(false);
    cameraView_.setSendButtonEnabled(!cameraView_.image().isNull());
    cameraView_.captureView().EndCapture();
}

void CameraCaptureController::captureDeviceChanged() {
    const int index = cameraView_.selectedDeviceIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= videoDevices_.size()) {
        cameraView_.captureView().EndCapture();
        return;
    }
    // SetCaptureDevice ends the running capture itself, so changing cameras needs no separate
    // stop.
    cameraView_.captureView().SetCaptureDevice(videoDevices_[static_cast<std::size_t>(index)]);
}

void CameraCaptureController::captureImage() {
    // The frame must be taken before the switch to picture mode, which ends the capture and drops
    // the held frame.
    QImage frame = cameraView_.captureView().GetCurrentFrame();
    if (!frame.isNull()) {
        const QSize fitted = fittedFrameSize(frame.size());
        if (fitted != frame.size()) {
            // The fitted size already carries the proportions, so the scaling can fill it exactly.
            frame = frame.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    cameraView_.setImage(frame);
    displayVideoCapture(false);
}

void CameraCaptureController::captureButtonClicked() {
    displayVideoCapture(true);
}

void CameraCaptureController::sendButtonClicked() {
    // In live mode the picture on show is the camera's, not one taken before going back.
    if (inCaptureMode_ || cameraView_.image().isNull()) {
        captureImage();
    }
    MediaPickerController::sendButtonClicked();
}

void CameraCaptureController::cancelButtonClicked() {
    cameraView_.captureView().EndCapture();
    MediaPickerController::cancelButtonClicked();
}

} // namespace media
