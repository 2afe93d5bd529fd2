#pragma once

#include <QDateTime>
#include <QString>

namespace Q {
class Contactable;
class Message;
} // namespace Q

namespace lists {

// Two partners share a row when they have the same id, the same owning account and the same
// kind; a contact and a group of equal ids, or one id on two accounts, are different rows.
[[nodiscard]] bool SameConversationPartner(const Q::Contactable* a, const Q::Contactable* b);

// One row of the conversation list: the newest message of a conversation and the one-line
// preview of it. The shell's notifications make one only to read its preview and partner.
class ChatListItem final {
public:
    explicit ChatListItem(Q::Message* message, bool parseEmoticons = true);
    ~ChatListItem();
    ChatListItem(const ChatListItem&) = delete;
    ChatListItem& operator=(const ChatListItem&) = delete;

    // Holds a reference to the new message, lets the old one go and rebuilds the preview.
    void setMessage(Q::Message* message);
    // Rebuilds the preview from the message.
    void update();

    [[nodiscard]] Q::Message* pMessage() const { return message_; }
    [[nodiscard]] bool parseEmoticons() const { return parseEmoticons_; }
    [[nodiscard]] const QString& messagePreview() const { return messagePreview_; }
    void setMessagePreview(const QString& preview) { messagePreview_ = preview; }

    [[nodiscard]] bool targetIsGroup() const;
    [[nodiscard]] Q::Contactable* pTarget() const;
    // The message's local time, to the second.
    [[nodiscard]] QDateTime timestamp() const;

    // The preview text of a message (the item's update, without an item).
    [[nodiscard]] static QString previewOf(const Q::Message* message);

private:
    Q::Message* message_ = nullptr;
    // The message's conversation partner, held by the message.
    Q::Contactable* partner_ = nullptr;
    bool parseEmoticons_ = true;
    QString messagePreview_;
};

} // namespace lists
