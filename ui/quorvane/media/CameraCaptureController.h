#pragma once

#include "ui/quorvane/media/CameraSource.h"
#include "ui/quorvane/media/MediaPickerController.h"

#include <QSize>
#include <QStringList>

#include <vector>

namespace media {

class ImageCaptureControl;

// What the camera sheet adds to a picture sheet: the live view with its hint, the camera
// chooser and the button that goes back to the live view.
class CameraCaptureView : public MediaPickerView {
public:
    // The live view's behaviour, owned by the view.
    [[nodiscard]] virtual ImageCaptureControl& captureView() = 0;

    // Replaces the chooser's items; the first becomes the selected one.
    virtual void setDeviceTitles(const QStringList& titles) = 0;
    // The chooser's selected item; -1 when none.
    [[nodiscard]] virtual int selectedDeviceIndex() const = 0;

    virtual void setCaptureViewVisible(bool visible) = 0;
    virtual void setImageViewVisible(bool visible) = 0;
    virtual void setCaptureButtonVisible(bool visible) = 0;
    virtual void setCaptureButtonEnabled(bool enabled) = 0;
    virtual void setDeviceChooserVisible(bool visible) = 0;
    virtual void setHintVisible(bool visible) = 0;
    // Says in the picture's place why there is nothing to take (no camera).
    virtual void showNoCamera(const QString& text) = 0;

protected:
    CameraCaptureView() = default;
};

// The camera sheet: shows the live camera or the picture taken from it, and sends the
// picture as an image message.
class CameraCaptureController final : public MediaPickerController {
public:
    CameraCaptureController(CameraCaptureView& view, CameraSource& cameras,
                            ui::AlertPresenter& alerts, const ImageEncoder* encoder = nullptr);

    // The largest picture taken from a frame.
    static constexpr int kMaxWidth = 640;
    static constexpr int kMaxHeight = 480;

    // The sheet with the cameras found now in its chooser: live mode when there is one,
    // else picture mode with nothing to send.
    void presentModalForWindow(const void* window) override;
    // Live mode (the chosen camera started) or picture mode (the capture ended).
    void displayVideoCapture(bool capture);
    // The chooser's selection changed: that camera starts; none ends the capture.
    void captureDeviceChanged();
    // Takes the current frame, fitted into 640 x 480, and shows it in picture mode.
    void captureImage();
    // Back to the live view.
    void captureButtonClicked();
    // In live mode the current frame is taken first, so one click sends it.
    void sendButtonClicked() override;
    // Ends the capture and closes the sheet.
    void cancelButtonClicked() override;

    [[nodiscard]] bool inCaptureMode() const { return inCaptureMode_; }
    [[nodiscard]] const std::vector<CameraDevice>& videoDevices() const { return videoDevices_; }

    // The size a frame is taken at: frames wider than 640 or higher than 480 are fitted
    // into 640 x 480 keeping their aspect ratio along the side that overflows more.
    [[nodiscard]] static QSize fittedFrameSize(QSize frame);

private:
    CameraCaptureView& cameraView_;
    CameraSource& cameras_;
    std::vector<CameraDevice> videoDevices_;
    bool inCaptureMode_ = false;
};

} // namespace media
