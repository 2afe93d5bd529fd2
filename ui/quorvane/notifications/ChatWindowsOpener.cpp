#include "ui/quorvane/notifications/ChatWindowsOpener.h"

#include "core/api/ApiFunctions.h"
#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "ui/quorvane/chat/ChatWindows.h"

namespace notifications {

void ChatWindowsOpener::openChatMinimised(Q::Contactable* target, bool isGroup) {
    if (chat::ChatWindows::HasInstance()) {
        chat::ChatWindows::Instance()->OpenChatMinimised(target, isGroup);
    }
}

void ChatWindowsOpener::openContactChat(Q::Contact* contact) {
    (void)api::VX_CallFunction("Messaging/Chat/Contact", contact);
}

void ChatWindowsOpener::openGroupChat(Q::Group* group) {
    (void)api::VX_CallFunction("Messaging/Chat/Group", group);
}

ConversationRow StandInConversationRows::rowForMessage(Q::Message* message) {
    ConversationRow row;
    if (message == nullptr) {
        return row;
    }
    row.targetIsGroup = message->targetIsGroup();
    row.pTarget = row.targetIsGroup || message->isFromMe() ? message->target() : message->sender();
    if (message->type == "text/plain") {
        row.messagePreview = QString::fromStdString(message->payload).simplified();
    }
    return row;
}

} // namespace notifications
