/*
 * Opens a listed camera by its id and passes its frames to the caller's handler as pictures.
 * startSession() looks the device up afresh, builds a session around it and starts it. The
 * returned object is the capture itself: destroying it stops the camera.
 */
#include "ui/quorvane/media/QtCameraSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace media {

namespace {

class QtCaptureSession final : public CaptureSession {
public:
    QtCaptureSession(const QCameraDevice& device, CameraSource::FrameHandler frames)
        : camera_(device) {
        session_.setCamera(&camera_);
        session_.setVideoSink(&sink_);
        // Frames may come on the multimedia thread; the handler is made for that.
        connection_ = QObject::connect(
            &sink_, &QVideoSink::videoFrameChanged, &sink_,
            [frames = std::move(frames)](const QVideoFrame& frame) {
                const QImage image = frame.toImage();
                // A frame that cannot be converted gives a null image and is dropped, so the
                // handler never has to check for one.
                if (!image.isNull()) {
                    frames(image);
                }
            },
            Qt::DirectConnection);
    }

    ~QtCaptureSession() override {
        // The handler is disconnected first, so frames signalled while the camera stops are no
        // longer passed on. The sink and the camera are then detached before the members are
        // destroyed.
        QObject::disconnect(connection_);
        camera_.stop();
        session_.setVideoSink(nullptr);
        session_.setCamera(nullptr);
    }

    // Starts the camera; false with the reason when it reports an error.
    bool start(QString& error) {
        camera_.start();
        // Covers only an error that is already set when start() returns.
        if (camera_.error() != QCamera::NoError) {
            error = camera_.errorString();
            return false;
        }
        return true;
    }

private:
    QCamera camera_;
    QVideoSink sink_;
    QMediaCaptureSession session_;
    QMetaObject::Connection connection_;
};

} // namespace

std::vector<CameraDevice> QtCameraSource::videoInputDevices() const {
    std::vector<CameraDevice> devices;
    for (const QCameraDevice& input : QMediaDevices::videoInputs()) {
        devices.push_back(CameraDevice{input.id(), input.description()});
    }
    return devices;
}

std::unique_ptr<CaptureSession> QtCameraSource::startSession(const CameraDevice& device,
                                                             FrameHandler frames, QString& error) {
    for (const QCameraDevice& input : QMediaDevices::videoInputs()) {
        if (input.id() != device.id) {
            continue;
        }
        auto session = std::make_unique<QtCaptureSession>(input, std::move(frames));
        // On failure the session is destroyed on return, and error keeps the camera's own text.
        if (!session->start(error)) {
            return nullptr;
        }
        return session;
    }
    // Gone since the chooser was filled: the control reports it with its own text.
    error.clear();
    return nullptr;
}

} // namespace media
