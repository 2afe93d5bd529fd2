#pragma once

#include "ui/quorvane/media/CameraSource.h"

namespace media {

// The desktop's cameras through Qt Multimedia: each session is a camera in a capture session
// whose video sink hands every frame over as a picture.
class QtCameraSource final : public CameraSource {
public:
    [[nodiscard]] std::vector<CameraDevice> videoInputDevices() const override;
    [[nodiscard]] std::unique_ptr<CaptureSession>
    startSession(const CameraDevice& device, FrameHandler frames, QString& error) override;
};

} // namespace media
