/*
 * Chooses a row kind from a message's content type and makes the finished row for a kind. Both
 * pickers return at the first test that matches and end in Text, so the order of their tests is
 * part of the result. Rows come from makeItem, so their awake has already run when the caller gets
 * them.
 */
#include "ui/quorvane/chatlog/ChatLogItemFactory.h"

#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/chatlog/ChatLogVoiceEventItems.h"

namespace chatlog {

// The two event types win over an advert address, and an advert address wins over the content
// types tested after it. The "image/jpeghtml" test has to stay above the general "image/" one, or
// rich messages would become Image rows. Comparisons are case-sensitive.
ItemKind liveItemKind(const QString& contentType, const QString& advertURL) {
    if (contentType == u"quorvane/x-admin") {
        return ItemKind::AdminAction;
    }
    if (contentType == u"quorvane/x-group") {
        return ItemKind::GroupTraffic;
    }
    if (!advertURL.isEmpty()) {
        return ItemKind::Advert;
    }
    if (contentType.startsWith(QStringLiteral("image/jpeghtml"))) {
        return ItemKind::RichMessage;
    }
    if (contentType == u"text/image_link") {
        return ItemKind::LinkedImage;
    }
    if (contentType == u"text/loc_link") {
        return ItemKind::Location;
    }
    if (contentType.startsWith(QStringLiteral("image/"))) {
        return ItemKind::Image;
    }
    if (contentType.startsWith(QStringLiteral("audio/"))) {
        return ItemKind::Voice;
    }
    return ItemKind::Text;
}

// Here "image/jpeghtml" has to match exactly, while the live picker takes it as a prefix. The
// event types have no test, so "quorvane/x-admin" ends as Text.
ItemKind historyItemKind(const QString& contentType) {
    if (contentType == u"image/jpeghtml") {
        return ItemKind::RichMessage;
    }
    if (contentType == u"text/image_link") {
        return ItemKind::LinkedImage;
    }
    if (contentType.startsWith(QStringLiteral("image/"))) {
        return ItemKind::Image;
    }
    if (contentType.startsWith(QStringLiteral("audio/"))) {
        return ItemKind::Voice;
    }
    if (contentType == u"text/loc_link") {
        return ItemKind::Location;
    }
    return ItemKind::Text;
}

std::unique_ptr<ChatLogItem> makeMessageItem(ItemKind kind, Q::Message* message,
                                             ChatLogView& view) {
    switch (kind) {
    case ItemKind::AdminAction:
        return makeItem<ChatLogItem_AdminAction>(message, view);
    case ItemKind::GroupTraffic:
        return makeItem<ChatLogItem_GroupTraffic>(message, view);
    case ItemKind::Advert:
        return makeItem<ChatLogItem_AdMessage>(message, view);
    case ItemKind::RichMessage:
        return makeItem<ChatLogItem_RichMessage>(message, view);
    case ItemKind::LinkedImage:
        return makeItem<ChatLogItem_LinkedImageMessage>(message, view);
    case ItemKind::Location:
        return makeItem<ChatLogItem_LocationMessage>(message, view);
    case ItemKind::Image:
        return makeItem<ChatLogItem_ImageMessage>(message, view);
    case ItemKind::Voice:
        return makeItem<ChatLogItem_VoiceMessage>(message, view);
    // Leaves the switch so that the return below also covers a value outside the enumerators. With
    // no default case, compilers can warn when a new kind is not handled.
    case ItemKind::Text:
        break;
    }
    return makeItem<ChatLogItem_TextMessage>(message, view);
}

} // namespace chatlog
