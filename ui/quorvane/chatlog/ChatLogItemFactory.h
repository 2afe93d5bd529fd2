#pragma once

#include <QString>

#include <memory>

namespace Q {
class Message;
} // namespace Q

namespace chatlog {

class ChatLogItem;
class ChatLogView;

// The kinds of message rows.
enum class ItemKind {
    AdminAction,
    GroupTraffic,
    Advert,
    RichMessage,
    LinkedImage,
    Location,
    Image,
    Voice,
    Text,
};

// The row kind of a live or stored message, by content type and advert address.
[[nodiscard]] ItemKind liveItemKind(const QString& contentType, const QString& advertURL);
// The row kind of a downloaded history message: never an event or an advert.
[[nodiscard]] ItemKind historyItemKind(const QString& contentType);

// A set-up row of the kind for the message.
[[nodiscard]] std::unique_ptr<ChatLogItem> makeMessageItem(ItemKind kind, Q::Message* message,
                                                           ChatLogView& view);

} // namespace chatlog
