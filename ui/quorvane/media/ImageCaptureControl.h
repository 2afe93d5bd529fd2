#pragma once

#include "ui/quorvane/media/CameraSource.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace media {

// What the live view shows around the video.
class ImageCaptureDisplay {
public:
    virtual ~ImageCaptureDisplay() = default;

    // Main thread: the spinner that waits for the first frame.
    virtual void showSpinner() = 0;
    // Any thread (the capture thread as a rule): a frame arrived; `first` for the first one
    // of a session, which ends the spinner. The display hops to the main thread itself.
    virtual void frameDidArrive(bool first) = 0;
    // Main thread: the hint text over the video.
    virtual void setHintText(const QString& text) = 0;

protected:
    ImageCaptureDisplay() = default;
    ImageCaptureDisplay(const ImageCaptureDisplay&) = default;
    ImageCaptureDisplay& operator=(const ImageCaptureDisplay&) = default;
};

// The live camera view's behaviour: runs one capture session at a time and keeps the most
// recent frame, so that a click can take it. Frames arrive on the capture thread and are
// exchanged under a lock; everything else runs on the main thread.
class ImageCaptureControl final {
public:
    ImageCaptureControl(CameraSource& cameras, ImageCaptureDisplay& display,
                        ui::AlertPresenter& alerts);
    ~ImageCaptureControl();
    ImageCaptureControl(const ImageCaptureControl&) = delete;
    ImageCaptureControl& operator=(const ImageCaptureControl&) = delete;

    void setOnClicked(std::function<void()> onClicked) { onClicked_ = std::move(onClicked); }
    // A click on the view.
    void mouseDown();
    void setTextLayer(const QString& text);

    // Ends any capture, then opens the device and starts it; false, with the reason shown
    // in an alert, when it cannot be opened.
    bool SetCaptureDevice(const CameraDevice& device);
    // Stops the session and lets the device and the held frame go; harmless when nothing
    // runs.
    void EndCapture();
    [[nodiscard]] bool isCapturing() const { return session_ != nullptr; }

    // A copy of the most recent frame that owns its pixels; null before the first frame.
    [[nodiscard]] QImage GetCurrentFrame() const;

private:
    // The latest frame, shared with the capture thread: a session's handler may still be
    // running while the session ends, so it holds the store rather than the control.
    struct FrameStore {
        std::mutex lock;
        QImage frame;
        bool waitingForFirst = true;
        ImageCaptureDisplay* display = nullptr;

        void deliver(const QImage& newFrame);
    };

    CameraSource& cameras_;
    ImageCaptureDisplay& display_;
    ui::AlertPresenter& alerts_;
    std::function<void()> onClicked_;
    std::shared_ptr<FrameStore> store_;
    std::unique_ptr<CaptureSession> session_;
};

} // namespace media
