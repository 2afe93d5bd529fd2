#pragma once

#include "ui/quorvane/media/ImageCaptureControl.h"

#include <QPointer>
#include <QWidget>

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace media {

// The live camera view: paints the latest frame to fit, the hint text over it and a spinner
// until the first frame arrives; a click goes to its control.
class ImageCaptureWidget final : public QWidget, public ImageCaptureDisplay {
public:
    static constexpr int kSpinnerSize = 50;

    ImageCaptureWidget(CameraSource& cameras, ui::AlertPresenter& alerts,
                       QWidget* parent = nullptr);
    ~ImageCaptureWidget() override;

    [[nodiscard]] ImageCaptureControl& control() { return control_; }
    [[nodiscard]] bool isSpinnerVisible() const;
    void setHintVisible(bool visible);

    // ImageCaptureDisplay
    void showSpinner() override;
    void frameDidArrive(bool first) override;
    void setHintText(const QString& text) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void hideSpinner();

    platform::appkit::ProgressSpinner* spinner_ = nullptr;
    QString hint_;
    bool hintVisible_ = true;
    // Made on the main thread; copies travel with the frames' posts.
    QPointer<ImageCaptureWidget> self_;
    ImageCaptureControl control_;
};

} // namespace media
