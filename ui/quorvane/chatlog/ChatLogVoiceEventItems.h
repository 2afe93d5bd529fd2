#pragma once

#include "ui/quorvane/chatlog/ChatLogMessageItems.h"
#include "ui/quorvane/chatlog/VoiceRx.h"

#include <memory>

namespace chatlog {

// A voice message: a bubble with one link that plays or stops it. One voice message plays at
// a time in the whole program (the shared audio flag).
class ChatLogItem_VoiceMessage final : public ChatLogItem_BubbledMessage, public VoiceRxDelegate {
public:
    using ChatLogItem_BubbledMessage::ChatLogItem_BubbledMessage;
    ~ChatLogItem_VoiceMessage() override;

    void awake() override;
    void update() override;
    // The play or stop link was clicked.
    void OnPlay();
    [[nodiscard]] bool isPlaying() const { return voiceRx_ != nullptr; }

    void voiceRxDidFinishPlayback(VoiceRx& player) override;
    void voiceRxDidReachEndOfData(VoiceRx& /*player*/) override {}

private:
    void setLink(const QString& title);
    void stopPlaying();

    std::unique_ptr<VoiceRx> voiceRx_;
};

// A system row telling who did what to whom in a group ("quorvane/x-admin").
class ChatLogItem_AdminAction : public ChatLogItem_Message {
public:
    using ChatLogItem_Message::ChatLogItem_Message;

    void awake() override;
    void update() override;
    [[nodiscard]] ui::DomNode* messageElement() { return messageText_; }

protected:
    void buildElement(ui::DomNode& element) override;
    void OnMessageChanged() override { update(); }
    // The sender's name: custom nickname, else nickname, else "---".
    [[nodiscard]] QString sourceName() const;
    [[nodiscard]] virtual QString line() const;

private:
    ui::DomNode* messageText_ = nullptr;
};

// A system row telling who joined, left or was banned from a group ("quorvane/x-group").
class ChatLogItem_GroupTraffic final : public ChatLogItem_AdminAction {
public:
    using ChatLogItem_AdminAction::ChatLogItem_AdminAction;

protected:
    [[nodiscard]] QString line() const override;
};

} // namespace chatlog
