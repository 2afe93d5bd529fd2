#pragma once

#include "ui/quorvane/media/CameraCaptureController.h"

#include <QPointer>

class QComboBox;
class QPushButton;

namespace media {

class ImageCaptureWidget;
class PickerSheet;

// The camera sheet on screen: the live view with the camera chooser, or the picture taken
// with a button to take it again. It owns its controller. Made once per chat window.
class CameraCaptureWindow final : public CameraCaptureView {
public:
    CameraCaptureWindow(CameraSource& cameras, ui::AlertPresenter& alerts);
    ~CameraCaptureWindow() override;

    [[nodiscard]] CameraCaptureController& controller() { return controller_; }
    [[nodiscard]] PickerSheet* sheet() const { return sheet_; }
    [[nodiscard]] ImageCaptureWidget& liveView() const { return *liveView_; }

    // MediaPickerView
    void beginSheet(const void* window) override;
    void endSheet() override;
    [[nodiscard]] const void* windowHandle() const override;
    [[nodiscard]] QImage image() const override;
    void setImage(const QImage& image) override;
    void setSendButtonEnabled(bool enabled) override;
    // CameraCaptureView
    [[nodiscard]] ImageCaptureControl& captureView() override;
    void setDeviceTitles(const QStringList& titles) override;
    [[nodiscard]] int selectedDeviceIndex() const override;
    void setCaptureViewVisible(bool visible) override;
    void setImageViewVisible(bool visible) override;
    void setCaptureButtonVisible(bool visible) override;
    void setCaptureButtonEnabled(bool enabled) override;
    void setDeviceChooserVisible(bool visible) override;
    void setHintVisible(bool visible) override;
    void showNoCamera(const QString& text) override;

private:
    QPointer<PickerSheet> sheet_;
    ImageCaptureWidget* liveView_ = nullptr;
    QComboBox* devicePopup_ = nullptr;
    QPushButton* captureButton_ = nullptr;
    CameraCaptureController controller_;
};

} // namespace media
