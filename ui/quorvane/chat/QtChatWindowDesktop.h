#pragma once

#include "ui/quorvane/chat/ChatWindowDesktop.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/lists/menus/MenuServices.h"
#include "ui/quorvane/media/QtCameraSource.h"

#include <functional>
#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace chat {

// What the program plugs into its chat windows from the libraries that sit above this one
// (voice links chat, notifications links chat) and from the program itself. Each part left
// empty falls back to its default: the push-to-talk controller, no recorder (no microphone),
// no queued voice messages to play, no voice player (voice messages are not played), no
// "JoinGroup" window, the desktop's own cameras, and member menus whose actions that need a
// window do nothing.
struct ChatWindowMediaParts {
    std::function<std::unique_ptr<PushToTalk>(PushToTalkHost& host)> makePushToTalk;
    // A recorder with its microphone open, or null when none can be opened.
    std::function<std::unique_ptr<VoiceTx>()> makeVoiceRecorder;
    // Lets the voice messages that came in during a recording play.
    std::function<void()> playQueuedVoiceMessages;
    // The player of the chat logs' voice messages.
    chatlog::SystemChatLogEnvironment::VoicePlayerFactory makeVoicePlayer;
    // Opens the "JoinGroup" window for a group link of the chat logs.
    chatlog::SystemChatLogEnvironment::JoinGroupOpener openJoinGroupWindow;
    // Must outlive the desktop when given.
    media::CameraSource* cameras = nullptr;
    // What the contact menus of a group chat's member drawer reach, read when a window is
    // made.
    std::function<lists::MenuServices()> memberMenus;
};

// The program's desktop for chat windows: ChatWindowWidget views whose logs use one desktop
// environment, the shared alert presenter, the photo picker, camera and location sheets,
// pictures prepared and fetched with the HTTP library, the media parts it is given, and the
// group join helper with its sheets on the chat window.
class QtChatWindowDesktop final : public ChatWindowDesktop {
public:
    explicit QtChatWindowDesktop(ui::AlertPresenter& alerts, ChatWindowMediaParts parts = {});
    ~QtChatWindowDesktop() override;

    [[nodiscard]] std::unique_ptr<ChatWindowView> makeView(ChatWindowController& owner) override;
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    [[nodiscard]] std::unique_ptr<PushToTalk> makePushToTalk(PushToTalkHost& host) override;
    [[nodiscard]] std::unique_ptr<VoiceTx> makeVoiceRecorder() override;
    void playQueuedVoiceMessages() override;
    [[nodiscard]] std::unique_ptr<chatlog::JoinHelper>
    makeJoinHelper(std::function<const void*()> window) override;
    [[nodiscard]] std::unique_ptr<ChatMediaPicker> makePhotoPicker() override;
    [[nodiscard]] std::unique_ptr<ChatMediaPicker> makeCameraCapture() override;
    [[nodiscard]] std::unique_ptr<ChatLocationSharing> makeLocationSharing() override;
    [[nodiscard]] Q::Message* prepareImageMessage(const QImage& image) override;
    [[nodiscard]] std::shared_ptr<void> loadImage(const QUrl& url,
                                                  std::function<void(const QImage&)> done) override;

    [[nodiscard]] chatlog::ChatLogEnvironment& logEnvironment() { return logEnvironment_; }

private:
    ui::AlertPresenter& alerts_;
    ChatWindowMediaParts parts_;
    media::QtCameraSource ownCameras_;
    chatlog::SystemChatLogEnvironment logEnvironment_;
};

} // namespace chat
