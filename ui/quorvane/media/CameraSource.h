#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace media {

// A video input device as the camera chooser lists it.
struct CameraDevice {
    QByteArray id;
    QString displayName;

    friend bool operator==(const CameraDevice&, const CameraDevice&) = default;
};

// A camera that is open and delivering frames; destroying it stops the camera and closes
// the device, after which no frame is delivered any more.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

protected:
    CaptureSession() = default;
};

// Where frames come from: the program's cameras (QtCameraSource) or, in tests, a fake.
class CameraSource {
public:
    // Called for every decoded frame, on the capture thread.
    using FrameHandler = std::function<void(const QImage& frame)>;

    virtual ~CameraSource() = default;

    // The video input devices present now.
    [[nodiscard]] virtual std::vector<CameraDevice> videoInputDevices() const = 0;
    // Opens the device and starts it; null, with the reason in `error`, when it cannot be
    // opened or connected.
    [[nodiscard]] virtual std::unique_ptr<CaptureSession>
    startSession(const CameraDevice& device, FrameHandler frames, QString& error) = 0;

protected:
    CameraSource() = default;
    CameraSource(const CameraSource&) = default;
    CameraSource& operator=(const CameraSource&) = default;
};

} // namespace media
