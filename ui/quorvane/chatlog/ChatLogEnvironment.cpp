/*
 * Gives the log its clock, folders, picture fetching and background work. The base class does the
 * work on the calling thread and keeps its room of peer content in memory. The system class sends
 * pictures and markup through one serial queue and posts the follow-up to the main thread. Rooms
 * are made at the first request and then reused.
 */
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"

#include "core/api/ApiFolders.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/TaskGuard.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/common/DesktopLinks.h"
#include "ui/quorvane/chatlog/VoiceRx.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include <utility>

namespace chatlog {

bool isOpenableLink(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        return !url.host().isEmpty();
    }
    return scheme == u"quorvane";
}

void ChatLogEnvironment::runPictureWork(std::function<void()> work, std::function<void()> done) {
    platform::runGuarded(work, "decoding a picture of the chat log");
    if (done) {
        done();
    }
}

void ChatLogEnvironment::fetchPicture(const QUrl& url,
                                      std::function<void(const QByteArray&)> done) {
    // The completion and failure blocks both need the callback, so they share one copy of it.
    const auto finish = std::make_shared<std::function<void(const QByteArray&)>>(std::move(done));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
        // Posted, not called directly: the caller gets its answer after fetchPicture has returned,
        // even for an address that is refused at once.
        platform::postToMain([finish] { (*finish)({}); });
        return;
    }
    const std::shared_ptr<webrequests::WRHTTPRequest> request =
        webrequests::WRHTTPRequest::requestWithURL(url);
    // The request's own limits are read first and two of them replaced, so the others stay as they
    // were. The inflated size is bounded as well, because a small compressed body can expand far
    // beyond what was received.
    webrequests::WRResponseLimits limits = request->responseLimits();
    limits.bodyInMemory = kMaxFetchedPictureBytes;
    limits.inflatedBody = kMaxFetchedPictureBytes;
    request->setResponseLimits(limits);
    // The request holds its completion block. A strong pointer inside that block would make the
    // request own itself, and it would never be freed.
    const std::weak_ptr<webrequests::WRHTTPRequest> weak = request;
    request->setCompletionBlock([weak, finish] {
        QByteArray body;
        // An answer other than 200, such as a 404 with an error page, leaves the body empty and
        // counts as a failure.
        if (auto live = weak.lock(); live != nullptr && live->responseStatusCode() == 200) {
            if (const auto data = live->responseData(); data.has_value()) {
                // This constructor copies the bytes, so the body does not depend on the request's
                // buffer.
                body = QByteArray(reinterpret_cast<const char*>(data->data()),
                                  static_cast<qsizetype>(data->size()));
            }
        }
        (*finish)(body);
    });
    request->setFailedBlock([finish] { (*finish)({}); });
    request->startAsynchronous();
}

void ChatLogEnvironment::runMarkupWork(std::function<void()> work, std::function<void()> done) {
    platform::runGuarded(work, "cleaning a rich message");
    if (done) {
        done();
    }
}

peercontent::PeerContentRoom& ChatLogEnvironment::peerContent() {
    if (!room_) {
        room_ = std::make_shared<peercontent::PeerContentRoom>(QString());
    }
    return *room_;
}

ui::AvatarPictureCache& ChatLogEnvironment::avatarPictures() {
    return ui::AvatarPictureCache::shared();
}

SystemChatLogEnvironment::SystemChatLogEnvironment(VoicePlayerFactory makeVoicePlayer,
                                                   JoinGroupOpener openJoinGroupWindow)
    : makeVoicePlayer_(std::move(makeVoicePlayer)),
      openJoinGroupWindow_(std::move(openJoinGroupWindow)),
      pictureQueue_(std::make_unique<platform::SerialQueue>("chatlog.pictures")) {}

// Defined here, where the queue and the room are complete types, as their unique_ptr members need
// for deletion. Members go in reverse order of declaration, so the queue goes first.
SystemChatLogEnvironment::~SystemChatLogEnvironment() = default;

SystemChatLogEnvironment& SystemChatLogEnvironment::shared() {
    // Built at the first call and destroyed at program exit.
    static SystemChatLogEnvironment environment;
    return environment;
}

QDateTime SystemChatLogEnvironment::now() const {
    return QDateTime::currentDateTime();
}

QTimeZone SystemChatLogEnvironment::timeZone() const {
    return QTimeZone::systemTimeZone();
}

void SystemChatLogEnvironment::openURL(const QUrl& url) {
    ui::openURLOnDesktop(url);
}

void SystemChatLogEnvironment::openJoinGroupWindow(const QString& groupName) {
    if (openJoinGroupWindow_) {
        openJoinGroupWindow_(groupName);
    }
}

std::unique_ptr<VoiceRx> SystemChatLogEnvironment::makeVoicePlayer() {
    return makeVoicePlayer_ ? makeVoicePlayer_() : nullptr;
}

QString SystemChatLogEnvironment::thumbnailCacheFolder() {
    return QString::fromStdString(api::AppFolderPath(api::kAppCacheFolder));
}

QString SystemChatLogEnvironment::previewFolder() {
    return previewFolder_.path();
}

peercontent::PeerContentRoom& SystemChatLogEnvironment::peerContent() {
    // This is the class's own room, apart from the private one of the base. The file name is
    // joined without a separator, so the folder path must end in one.
    if (!room_) {
        room_ = std::make_unique<peercontent::PeerContentRoom>(
            QString::fromStdString(api::AppFolderPath(api::kAppDataFolder)) +
            QStringLiteral("WithheldMessages"));
    }
    return *room_;
}

void SystemChatLogEnvironment::runPictureWork(std::function<void()> work,
                                              std::function<void()> done) {
    // The lambda is mutable so that done can be moved on to the main queue; in a const lambda
    // std::move would make a copy.
    pictureQueue_->async([work = std::move(work), done = std::move(done)]() mutable {
        // Work that throws left its picture unmade: done still runs and shows none.
        platform::runGuarded(work, "decoding a picture of the chat log");
        if (done) {
            platform::postToMain(std::move(done));
        }
    });
}

// Because both kinds of work share one queue, a rich message waits for the pictures queued before
// it.
void SystemChatLogEnvironment::runMarkupWork(std::function<void()> work,
                                             std::function<void()> done) {
    // The picture queue: its work is bounded too, and it drains before the environment goes.
    runPictureWork(std::move(work), std::move(done));
}

} // namespace chatlog
