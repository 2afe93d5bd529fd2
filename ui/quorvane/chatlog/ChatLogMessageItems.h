#pragma once

#include "core/api/ContactableObserver.h"
#include "core/api/Records.h"
#include "core/api/ScopedSubscription.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogView.h"

#include <QByteArray>

#include <vector>

namespace Q {
class Contact;
class Message;
} // namespace Q

namespace chatlog {

// A row that shows one message: holds a reference to it, hears its changes and keeps a copy
// of its record.
class ChatLogItem_Message : public ChatLogItem {
public:
    ChatLogItem_Message(Q::Message* message, ChatLogView& chatLogView);
    ~ChatLogItem_Message() override;

    [[nodiscard]] Q::Message* hMessage() const { return message_; }
    [[nodiscard]] const VX_MESSAGEDATA& mdCache() const { return mdCache_; }
    // The payload as bytes.
    [[nodiscard]] QByteArray payload() const;
    // The content type.
    [[nodiscard]] QString contentType() const;
    // The message is the user's own.
    [[nodiscard]] bool bBright() const { return bright_; }

    // The display time of a time value.
    [[nodiscard]] QString FormatTime(const timeval& time) const;

    void updateContextMenuItems(std::vector<ContextMenuEntry>& menu) override;

protected:
    // The message changed; its record has been read again.
    virtual void OnMessageChanged() {}
    void setBright(bool bright) { bright_ = bright; }

    // The conversation's group, or null.
    [[nodiscard]] Q::Group* conversationGroup() const;
    // The user's own contact of the user's own service, or null.
    [[nodiscard]] static Q::Contact* myContact();

private:
    void readMessage();

    Q::Message* message_ = nullptr;
    VX_MESSAGEDATA mdCache_{};
    bool bright_ = false;
    api::ScopedSubscription hMessageSubscription_;
};

// The speech bubble of every user message: sender name, time or transfer state, badges,
// avatar and the message area.
class ChatLogItem_BubbledMessage : public ChatLogItem_Message, public Q::ContactableObserver {
public:
    ChatLogItem_BubbledMessage(Q::Message* message, ChatLogView& chatLogView);
    ~ChatLogItem_BubbledMessage() override;

    void awake() override;
    void update() override;
    void updateAvatar();
    // The contact's picture is new (its avatar was decoded): the element names it afresh.
    void avatarPictureChanged();
    void updateFlags();
    void setPContact(Q::Contact* contact);
    [[nodiscard]] Q::Contact* pContact() const { return contact_; }
    void contactableDidChange(Q::Contactable* contactable) override;

    [[nodiscard]] ui::DomNode* nicknameElement() { return nickname_; }
    [[nodiscard]] ui::DomNode* timestampElement() { return timestamp_; }
    [[nodiscard]] ui::DomNode* flagsElement() { return flags_; }
    [[nodiscard]] ui::DomNode* messageElement() { return messageText_; }
    [[nodiscard]] ui::DomNode* avatarElement() { return avatar_; }
    [[nodiscard]] ui::DomNode* bubbleElement() { return bubble_; }
    [[nodiscard]] int contactImageUniqueID() const { return contactImageUniqueID_; }

protected:
    void buildElement(ui::DomNode& element) override;
    void OnMessageChanged() override { update(); }
    // Refreshes name, state and badges (not the message area), into whichever of their
    // elements the bubble has.
    void refreshBubble();
    // Puts the plain bubble (name, time, badges and message area) into the bubble element.
    void buildStandardBubble();
    // The elements that refreshBubble fills and messageElement names; null for one the bubble
    // does not have.
    void setBubbleParts(ui::DomNode* nickname, ui::DomNode* timestamp, ui::DomNode* flags,
                        ui::DomNode* messageText);

private:
    [[nodiscard]] QString senderName(bool* serviceOffline) const;
    void releaseContact();

    ui::DomNode* bubble_ = nullptr;
    ui::DomNode* nickname_ = nullptr;
    ui::DomNode* flags_ = nullptr;
    ui::DomNode* timestamp_ = nullptr;
    ui::DomNode* messageText_ = nullptr;
    ui::DomNode* avatar_ = nullptr;
    // The picture the avatar element names, kept served while the element names it.
    ChatLogView::AvatarPicture avatarPicture_;
    Q::Contact* contact_ = nullptr;
    api::ScopedSubscription hGroupSubscription_;
    int contactImageUniqueID_ = 0;
};

// A text message: "/me" lines, or styled text with links, emoticons, group links and line
// breaks.
class ChatLogItem_TextMessage final : public ChatLogItem_BubbledMessage {
public:
    using ChatLogItem_BubbledMessage::ChatLogItem_BubbledMessage;

    void awake() override;
    void update() override;

    // The names of the group links the text made, by link number.
    [[nodiscard]] const std::vector<QString>& groupLinkNames() const { return groupNames_; }

private:
    std::vector<QString> groupNames_;
};

} // namespace chatlog
