// The chat window's composer: typed text sent with Return, emoticons inserted into the text,
// pictures dropped on the window, and the one path every outgoing message takes.

#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowController.h"

#include "core/api/ApiMessages.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/BoundedImageReader.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/chat/ChatWindowDesktop.h"
#include "ui/quorvane/chat/ChatWindowView.h"
#include "ui/quorvane/chat/ComposerGeometry.h"

#include <QMimeData>

namespace chat {

namespace {

// VX_MESSAGEDATA masks read for a new message: its id, type, payload and completeness;
// then its target and group flag.
constexpr std::uint32_t kNewMessageFields = 0x71;
constexpr std::uint32_t kTargetFields = 0x0C;

// An alert panel of the whole application, as a failed drop or picture has always shown.
ui::Alert errorPanel(const char* text) {
    return ui::Alert{ui::LocalizedString("Error"),
                     ui::LocalizedString(text),
                     {ui::LocalizedString("OK")},
                     nullptr};
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

void ChatWindowController::expandingTextViewOnEnterKey() {
    const QString text = view_->composerText();
    // Blanks alone say nothing: they are not sent, and the field keeps them.
    if (text.trimmed().isEmpty()) {
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    VX_MESSAGEDATA record{};
    record.uFlags = kNewMessageFields;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.szType = "text/plain";
    record.isComplete = true;
    record.pData = utf8.constData();
    record.cbData = static_cast<std::uint64_t>(utf8.size());
    Q::Message* const message = api::VX_CreateMessage(&record);
    view_->setComposerText(QString());
    sendMessage(message);
    api::VX_ReleaseMessage(message);
}

void ChatWindowController::sendMessage(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    showOutgoingMessage(message);
    api::VX_NotifyOutgoingMessage(message);
}

void ChatWindowController::showOutgoingMessage(Q::Message* message) {
    VX_MESSAGEDATA record{};
    record.uFlags = kTargetFields;
    record.hTarget = target_;
    record.targetIsGroup = targetIsGroup_;
    api::VX_UpdateMessage(message, &record);
    // What the user sends is always brought into view, even in a log he had scrolled up.
    chatLog().followNewRows();
    if (logHeldBack()) {
        // The log shows it from the store, after what it held back.
        holdBackLog();
    } else {
        addMessageToLog(message);
    }
}

void ChatWindowController::composedMessage(Q::Message* message) {
    sendMessage(message);
}

void ChatWindowController::mediaPickerControllerComposedMessage(
    media::MediaPickerController& /*picker*/, Q::Message* message) {
    composedMessage(message);
}

media::MediaPickerController& ChatWindowController::photoPickerController() {
    if (photoPicker_ == nullptr) {
        photoPicker_ = desktop_.makePhotoPicker();
        photoPicker_->controller().setDelegate(this);
    }
    return photoPicker_->controller();
}

media::MediaPickerController& ChatWindowController::cameraCaptureController() {
    if (cameraCapture_ == nullptr) {
        cameraCapture_ = desktop_.makeCameraCapture();
        cameraCapture_->controller().setDelegate(this);
    }
    return cameraCapture_->controller();
}

media::LocationSharingController& ChatWindowController::locationSharingController() {
    if (locationSharing_ == nullptr) {
        locationSharing_ = desktop_.makeLocationSharing();
        locationSharing_->controller().setDelegate(this);
    }
    return locationSharing_->controller();
}

void ChatWindowController::locationSharingControllerComposedMessage(
    media::LocationSharingController& /*sheet*/, Q::Message* message) {
    composedMessage(message);
}

void ChatWindowController::showLocationComposer() {
    locationSharingController().presentModalForWindow(view_->windowHandle());
}

void ChatWindowController::showPhotoPicker() {
    photoPickerController().presentModalForWindow(view_->windowHandle());
}

void ChatWindowController::showCameraPicker() {
    cameraCaptureController().presentModalForWindow(view_->windowHandle());
}

void ChatWindowController::emoticonSelected(const QString& code) {
    view_->setComposerText(textWithEmoticon(view_->composerText(), code));
    view_->focusComposerAtEnd();
}

bool ChatWindowController::draggingEntered(const QMimeData& data) {
    return data.hasUrls();
}

bool ChatWindowController::draggingUpdated(const QMimeData& data) {
    return data.hasUrls();
}

bool ChatWindowController::prepareForDragOperation(const QMimeData& /*data*/) {
    return true;
}

bool ChatWindowController::performDragOperation(const QMimeData& data) {
    const QList<QUrl> urls = data.hasUrls() ? data.urls() : QList<QUrl>();
    if (urls.isEmpty()) {
        desktop_.alerts().present(errorPanel("Could not drop file onto chat window"),
                                  [](int /*button*/) {});
        return true;
    }
    const QUrl& first = urls.first();
    if (first.isLocalFile()) {
        sendImageAtFilePath(first.toLocalFile());
    } else {
        sendImageAtURL(first);
    }
    return true;
}

void ChatWindowController::sendImageAtFilePath(const QString& path) {
    sendImage(ui::readPictureFile(path));
}

void ChatWindowController::sendImageAtURL(const QUrl& url) {
    if (!isWebAddress(url)) {
        // Only pictures on the web are fetched; any other address reads as no picture.
        sendImage(QImage());
        return;
    }
    imageLoad_ = desktop_.loadImage(url, [self = anchor_.handle()](const QImage& image) {
        ChatWindowController* const controller = self.get();
        if (controller != nullptr && !controller->closed_) {
            // Held through the call, whatever sending the picture sets off.
            const std::shared_ptr<ChatWindowController> held = controller->shared_from_this();
            controller->sendImage(image);
        }
    });
}

void ChatWindowController::sendImage(const QImage& image) {
    if (image.isNull()) {
        desktop_.alerts().present(errorPanel("This image format is invalid."),
                                  [](int /*button*/) {});
        return;
    }
    Q::Message* const message = desktop_.prepareImageMessage(image);
    if (message == nullptr) {
        desktop_.alerts().present(errorPanel("This image format is invalid."),
                                  [](int /*button*/) {});
        return;
    }
    composedMessage(message);
    api::VX_ReleaseMessage(message);
}

} // namespace chat
