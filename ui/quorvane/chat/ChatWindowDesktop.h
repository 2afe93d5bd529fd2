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

namespace ui {
class AlertPresenter;
} // namespace ui

namespace chat {

class ChatWindowController;
class ChatWindowView;
class PushToTalk;
class PushToTalkHost;
class VoiceTx;

// What chat windows take from the desktop: their views, alerts, the parts later issues build
// (push-to-talk and its recorder, the group join helper, picture preparation), and pictures
// loaded from the network. The program's desktop is QtChatWindowDesktop; tests use a fake.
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
    [[nodiscard]] virtual std::unique_ptr<chatlog::JoinHelper> makeJoinHelper() = 0;

    // An image message ("image/jpeg") made from a picture, with one reference for the caller;
    // null when the picture cannot be encoded.
    [[nodiscard]] virtual Q::Message* prepareImageMessage(const QImage& image) = 0;
    // Loads a picture from an http or https address off the main thread and hands it to
    // `done` on the main thread (a null picture when the load fails). Nothing is called once
    // the returned token is dropped.
    [[nodiscard]] virtual std::shared_ptr<void>
    loadImage(const QUrl& url, std::function<void(const QImage&)> done) = 0;

protected:
    ChatWindowDesktop() = default;
    ChatWindowDesktop(const ChatWindowDesktop&) = default;
    ChatWindowDesktop& operator=(const ChatWindowDesktop&) = default;
};

} // namespace chat
