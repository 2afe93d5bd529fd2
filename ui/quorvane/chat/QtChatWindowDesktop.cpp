/*
 * Supplies chat windows with their desktop services: views, push-to-talk, recorders, pickers, the
 * join helper and pictures to send or show. A part supplied at construction takes precedence, and
 * an empty one leads to a built-in default or to nothing. What the make methods create belongs to
 * the caller, while the log environment and the fallback camera source live in this object.
 * Picture loading is asynchronous and is tied to the handle it returns.
 */
#include "ui/quorvane/chat/QtChatWindowDesktop.h"

#include "support/webrequests/WRHTTPRequest.h"
#include "ui/quorvane/chat/ChatGroupJoin.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/PushToTalkController.h"
#include "ui/quorvane/media/CameraCaptureWindow.h"
#include "ui/quorvane/media/ImageProcessor.h"
#include "ui/quorvane/media/LocationSharingWindow.h"
#include "ui/quorvane/media/PhotoPickerWindow.h"
#include "ui/quorvane/media/PickerSheet.h"

#include <QByteArray>

#include <utility>

namespace chat {

namespace {

// Cancels the picture's request when the window lets it go.
struct ImageLoad {
    // Weak, so that the handle does not keep a finished request alive; once the request is gone
    // there is nothing left to cancel.
    std::weak_ptr<webrequests::WRHTTPRequest> request;
    ~ImageLoad() {
        if (auto live = request.lock()) {
            live->clearDelegatesAndCancel();
        }
    }
};

// A picker window that owns its controller, as the chat window keeps it.
template <class Window>
class PickerWindow final : public ChatMediaPicker {
public:
    // Takes its arguments by reference and passes them on as they are, so this wrapper copies no
    // shared service such as the alert presenter.
    template <class... Args>
    explicit PickerWindow(Args&... args) : window_(args...) {}

    [[nodiscard]] media::MediaPickerController& controller() override {
        return window_.controller();
    }

private:
    Window window_;
};

// The location sheet with its controller, as the chat window keeps it.
class LocationSharing final : public ChatLocationSharing {
public:
    [[nodiscard]] media::LocationSharingController& controller() override {
        return window_.controller();
    }

private:
    media::LocationSharingWindow window_;
};

} // namespace

// The log environment is built from parts_, not from the parameter, which has been moved from by
// then. This relies on parts_ being declared before logEnvironment_ in the class.
QtChatWindowDesktop::QtChatWindowDesktop(ui::AlertPresenter& alerts, ChatWindowMediaParts parts)
    : alerts_(alerts), parts_(std::move(parts)),
      logEnvironment_(parts_.makeVoicePlayer, parts_.openJoinGroupWindow) {}

QtChatWindowDesktop::~QtChatWindowDesktop() = default;

std::unique_ptr<ChatWindowView> QtChatWindowDesktop::makeView(ChatWindowController& owner) {
    auto view = std::make_unique<ChatWindowWidget>(owner, logEnvironment_);
    // The menu services are fetched anew for each view; without a factory the view keeps what it
    // was constructed with.
    if (parts_.memberMenus) {
        view->setMemberMenus(parts_.memberMenus());
    }
    return view;
}

std::unique_ptr<PushToTalk> QtChatWindowDesktop::makePushToTalk(PushToTalkHost& host) {
    if (parts_.makePushToTalk) {
        return parts_.makePushToTalk(host);
    }
    return std::make_unique<PushToTalkController>(host);
}

std::unique_ptr<VoiceTx> QtChatWindowDesktop::makeVoiceRecorder() {
    if (parts_.makeVoiceRecorder) {
        return parts_.makeVoiceRecorder();
    }
    // Null makes the default push-to-talk controller give the audio device back and show its "No
    // Microphone" alert.
    return nullptr;
}

void QtChatWindowDesktop::playQueuedVoiceMessages() {
    if (parts_.playQueuedVoiceMessages) {
        parts_.playQueuedVoiceMessages();
    }
}

std::unique_ptr<chatlog::JoinHelper>
QtChatWindowDesktop::makeJoinHelper(std::function<const void*()> window) {
    return std::make_unique<ChatGroupJoin>(alerts_, std::move(window));
}

std::unique_ptr<ChatMediaPicker> QtChatWindowDesktop::makePhotoPicker() {
    return std::make_unique<PickerWindow<media::PhotoPickerWindow>>(alerts_);
}

std::unique_ptr<ChatMediaPicker> QtChatWindowDesktop::makeCameraCapture() {
    // The supplied source is not owned; null selects the one that lives in this object.
    media::CameraSource& cameras = parts_.cameras != nullptr ? *parts_.cameras : ownCameras_;
    return std::make_unique<PickerWindow<media::CameraCaptureWindow>>(cameras, alerts_);
}

std::unique_ptr<ChatLocationSharing> QtChatWindowDesktop::makeLocationSharing() {
    return std::make_unique<LocationSharing>();
}

Q::Message* QtChatWindowDesktop::prepareImageMessage(const QImage& image) {
    const QByteArray jpeg = media::ImageProcessor::scaleImage(image);
    // Empty JPEG data means the picture could not be prepared, so the caller gets null and no
    // message is made.
    return jpeg.isEmpty() ? nullptr : media::ImageProcessor::prepareImageMessage(jpeg);
}

// The caller must keep the returned handle until done has run, because dropping it cancels the
// request. The callback gets a null image when the request fails, the status is not 200, or the
// data is missing or cannot be decoded; a 404 with an error page therefore also yields a null
// image.
std::shared_ptr<void> QtChatWindowDesktop::loadImage(const QUrl& url,
                                                     std::function<void(const QImage&)> done) {
    const std::shared_ptr<webrequests::WRHTTPRequest> request =
        webrequests::WRHTTPRequest::requestWithURL(url);
    auto load = std::make_shared<ImageLoad>();
    load->request = request;
    // The completion block is stored in the request itself, so a shared pointer captured there
    // would form a cycle and keep the request alive.
    const std::weak_ptr<webrequests::WRHTTPRequest> weak = request;
    // Shared because both the completion and the failure block need the one callback.
    auto finish = std::make_shared<std::function<void(const QImage&)>>(std::move(done));
    request->setCompletionBlock([weak, finish] {
        QImage image;
        if (auto live = weak.lock(); live != nullptr && live->responseStatusCode() == 200) {
            if (const auto data = live->responseData(); data.has_value()) {
                image.loadFromData(QByteArray(reinterpret_cast<const char*>(data->data()),
                                              static_cast<qsizetype>(data->size())));
            }
        }
        (*finish)(image);
    });
    request->setFailedBlock([finish] { (*finish)(QImage()); });
    request->startAsynchronous();
    return load;
}

} // namespace chat
