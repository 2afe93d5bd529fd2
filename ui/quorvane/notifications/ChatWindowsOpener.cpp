#include "ui/quorvane/notifications/ChatWindowsOpener.h"

#include "core/api/ApiFunctions.h"
#include "core/api/Contactable.h"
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

} // namespace notifications
