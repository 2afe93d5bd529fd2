#pragma once

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

namespace Q {
class Message;
} // namespace Q

namespace chatlog {
class JoinHelper;
} // namespace chatlog

namespace media {
class LocationSharingController;
class MediaPickerController;
} // namespace media

namespace ui {
class AlertPresenter;
class AvatarPictureCache;
} // namespace ui

namespace chat {

class ChatWindowController;
class ChatWindowView;
class PushToTalk;
class PushToTalkHost;
class VoiceTx;

// A picture sheet of a chat window (the photo picker or the camera) together with the window
// that shows it. A chat window makes each on first use and keeps it until it goes.
class ChatMediaPicker {
public:
    virtual ~ChatMediaPicker() = default;
    ChatMediaPicker(const ChatMediaPicker&) = delete;
    ChatMediaPicker& operator=(const ChatMediaPicker&) = delete;

    [[nodiscard]] virtual media::MediaPickerController& controller() = 0;

protected:
    ChatMediaPicker() = default;
};

// The location sheet of a chat window together with the window that shows it. A chat window
// makes it on first use and keeps it until it goes.
class ChatLocationSharing {
public:
    virtual ~ChatLocationSharing() = default;
    ChatLocationSharing(const ChatLocationSharing&) = delete;
    ChatLocationSharing& operator=(const ChatLocationSharing&) = delete;

    [[nodiscard]] virtual media::LocationSharingController& controller() = 0;

protected:
    ChatLocationSharing() = default;
};

// What chat windows take from the desktop: their views, alerts, push-to-talk and its
// recorder, the picture and location sheets, the group join helper, picture preparation, and
// pictures loaded from the network. The program's desktop is QtChatWindowDesktop; tests use a fake.
class ChatWindowDesktop {
public:
    virtual ~ChatWindowDesktop() = default;

    // The window of a new controller, not shown yet; its input goes to the controller.
    [[nodiscard]] virtual std::unique_ptr<ChatWindowView> makeView(ChatWindowController& owner) = 0;
    [[nodiscard]] virtual ui::AlertPresenter& alerts() = 0;

    [[nodiscard]] virtual std::unique_ptr<PushToTalk> makePushToTalk(PushToTalkHost& host) = 0;
    [[nodiscard]] virtual std::unique_ptr<VoiceTx> makeVoiceRecorder() = 0;
    // Lets the voice messages that came in during a recording play.
    virtual void playQueuedVoiceMessages() = 0;
    // Joins the groups that a chat names; `window` gives the chat window's handle, on which its
    // sheets appear.
    [[nodiscard]] virtual std::unique_ptr<chatlog::JoinHelper>
    makeJoinHelper(std::function<const void*()> window) = 0;
    // The photo picker and the camera sheet of one chat window.
    [[nodiscard]] virtual std::unique_ptr<ChatMediaPicker> makePhotoPicker() = 0;
    [[nodiscard]] virtual std::unique_ptr<ChatMediaPicker> makeCameraCapture() = 0;
    // The location sheet of one chat window.
    [[nodiscard]] virtual std::unique_ptr<ChatLocationSharing> makeLocationSharing() = 0;

    // An image message ("image/jpeg") made from a picture, with one reference for the caller;
    // null when the picture cannot be encoded.
    [[nodiscard]] virtual Q::Message* prepareImageMessage(const QImage& image) = 0;
    // Loads a picture from an http or https address off the main thread and hands it to
    // `done` on the main thread (a null picture when the load fails). Nothing is called once
    // the returned token is dropped.
    [[nodiscard]] virtual std::shared_ptr<void>
    loadImage(const QUrl& url, std::function<void(const QImage&)> done) = 0;
    // The decoded avatars that the windows show; the program's shared ones unless a test
    // gives its own.
    [[nodiscard]] virtual ui::AvatarPictureCache& avatarPictures();

protected:
    ChatWindowDesktop() = default;
    ChatWindowDesktop(const ChatWindowDesktop&) = default;
    ChatWindowDesktop& operator=(const ChatWindowDesktop&) = default;
};

} // namespace chat
