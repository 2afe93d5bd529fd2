#pragma once

#include "ui/quorvane/media/CameraSource.h"

#include <QSize>

#include <memory>
#include <string>
#include <vector>

namespace mediatest {

// Cameras that a test lists and feeds: each session keeps its frame handler so that the test
// can deliver frames from any thread; starting and stopping are written to a shared log.
class FakeCameraSource final : public media::CameraSource {
public:
    struct Session;

    std::vector<media::CameraDevice> devices;
    // Devices whose start fails with this error text.
    std::vector<QByteArray> failing;
    QString failure = QStringLiteral("The camera is in use by another program.");
    // "start <id>" and "stop <id>", in order.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

    [[nodiscard]] std::vector<media::CameraDevice> videoInputDevices() const override {
        return devices;
    }
    [[nodiscard]] std::unique_ptr<media::CaptureSession>
    startSession(const media::CameraDevice& device, FrameHandler frames, QString& error) override;

    // The handler of the running session, or null when none runs.
    [[nodiscard]] std::shared_ptr<FrameHandler> running() const { return running_.lock(); }
    // Hands a frame of the size, filled with the colour, to the running session.
    bool deliver(QSize size, Qt::GlobalColor colour = Qt::red) const;

private:
    std::weak_ptr<FrameHandler> running_;
};

} // namespace mediatest
