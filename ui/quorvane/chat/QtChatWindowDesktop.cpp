#include "ui/quorvane/chat/QtChatWindowDesktop.h"

#include "support/webrequests/WRHTTPRequest.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/StandInChatParts.h"
#include "ui/quorvane/chat/StandInPushToTalk.h"

#include <QByteArray>

namespace chat {

namespace {

// Cancels the picture's request when the window lets it go.
struct ImageLoad {
    std::weak_ptr<webrequests::WRHTTPRequest> request;
    ~ImageLoad() {
        if (auto live = request.lock()) {
            live->clearDelegatesAndCancel();
        }
    }
};

} // namespace

std::unique_ptr<ChatWindowView> QtChatWindowDesktop::makeView(ChatWindowController& owner) {
    return std::make_unique<ChatWindowWidget>(owner);
}

std::unique_ptr<PushToTalk> QtChatWindowDesktop::makePushToTalk(PushToTalkHost& host) {
    return std::make_unique<StandInPushToTalk>(host);
}

std::unique_ptr<VoiceTx> QtChatWindowDesktop::makeVoiceRecorder() {
    return std::make_unique<StandInVoiceRecorder>();
}

std::unique_ptr<chatlog::JoinHelper> QtChatWindowDesktop::makeJoinHelper() {
    return std::make_unique<StandInGroupJoinHelper>();
}

Q::Message* QtChatWindowDesktop::prepareImageMessage(const QImage& image) {
    return standInPrepareImageMessage(image);
}

std::shared_ptr<void> QtChatWindowDesktop::loadImage(const QUrl& url,
                                                     std::function<void(const QImage&)> done) {
    const std::shared_ptr<webrequests::WRHTTPRequest> request =
        webrequests::WRHTTPRequest::requestWithURL(url);
    auto load = std::make_shared<ImageLoad>();
    load->request = request;
    const std::weak_ptr<webrequests::WRHTTPRequest> weak = request;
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
