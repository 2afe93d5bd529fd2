#pragma once

#include "ui/quorvane/chat/ChatWindowDesktop.h"

namespace ui {
class AlertPresenter;
} // namespace ui

namespace chat {

// The program's desktop for chat windows: ChatWindowWidget views, the shared alert presenter,
// pictures fetched with the HTTP library, and the stand-ins of the parts later issues build
// (push-to-talk and its recorder, the group join helper, picture preparation).
class QtChatWindowDesktop final : public ChatWindowDesktop {
public:
    explicit QtChatWindowDesktop(ui::AlertPresenter& alerts) : alerts_(alerts) {}

    [[nodiscard]] std::unique_ptr<ChatWindowView> makeView(ChatWindowController& owner) override;
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    [[nodiscard]] std::unique_ptr<PushToTalk> makePushToTalk(PushToTalkHost& host) override;
    [[nodiscard]] std::unique_ptr<VoiceTx> makeVoiceRecorder() override;
    void playQueuedVoiceMessages() override {}
    [[nodiscard]] std::unique_ptr<chatlog::JoinHelper> makeJoinHelper() override;
    [[nodiscard]] Q::Message* prepareImageMessage(const QImage& image) override;
    [[nodiscard]] std::shared_ptr<void> loadImage(const QUrl& url,
                                                  std::function<void(const QImage&)> done) override;

private:
    ui::AlertPresenter& alerts_;
};

} // namespace chat
