/*
 * Ties the delivery of frames to the life of a fake session. The session alone owns the handler
 * and the source keeps a weak pointer to it, so once the session is destroyed deliver() finds
 * nothing and returns false. Starts, failures and stops go to one log, which the sessions co-own
 * so that they can still write their stop if the source goes first.
 */
#include "ui/quorvane/media/tests/FakeCamera.h"

#include <QImage>

#include <algorithm>

namespace mediatest {

namespace {

class FakeSession final : public media::CaptureSession {
public:
    FakeSession(std::shared_ptr<media::CameraSource::FrameHandler> handler,
                std::shared_ptr<std::vector<std::string>> log, std::string id)
        : handler_(std::move(handler)), log_(std::move(log)), id_(std::move(id)) {}
    ~FakeSession() override { log_->push_back("stop " + id_); }

private:
    std::shared_ptr<media::CameraSource::FrameHandler> handler_;
    std::shared_ptr<std::vector<std::string>> log_;
    std::string id_;
};

} // namespace

std::unique_ptr<media::CaptureSession>
FakeCameraSource::startSession(const media::CameraDevice& device, FrameHandler frames,
                               QString& error) {
    const std::string id = device.id.toStdString();
    if (std::find(failing.begin(), failing.end(), device.id) != failing.end()) {
        log->push_back("fail " + id);
        error = failure;
        return nullptr;
    }
    log->push_back("start " + id);
    auto handler = std::make_shared<FrameHandler>(std::move(frames));
    running_ = handler;
    return std::make_unique<FakeSession>(handler, log, id);
}

bool FakeCameraSource::deliver(QSize size, Qt::GlobalColor colour) const {
    // This copy keeps the handler alive during the call, even if the session ends on another
    // thread meanwhile.
    const std::shared_ptr<FrameHandler> handler = running();
    if (handler == nullptr) {
        return false;
    }
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(colour);
    (*handler)(frame);
    return true;
}

} // namespace mediatest
