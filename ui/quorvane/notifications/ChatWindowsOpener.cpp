/*
 * Passes requests to open a conversation on: minimised windows go straight to the chat window
 * registry, the other two go out as API commands whose results are dropped.
 */
#include "ui/quorvane/notifications/ChatWindowsOpener.h"

#include "core/api/Commands.h"
#include "core/api/Contactable.h"
#include "ui/quorvane/chat/ChatWindows.h"

namespace notifications {

void ChatWindowsOpener::openChatMinimised(Q::Contactable* target, bool isGroup) {
    // Without a registry instance the request is dropped.
    if (chat::ChatWindows::HasInstance()) {
        chat::ChatWindows::Instance()->OpenChatMinimised(target, isGroup);
    }
}

void ChatWindowsOpener::openContactChat(Q::Contact* contact) {
    (void)api::call<api::commands::OpenContactChat>(contact);
}

void ChatWindowsOpener::openGroupChat(Q::Group* group) {
    (void)api::call<api::commands::OpenGroupChat>(group);
}

} // namespace notifications
