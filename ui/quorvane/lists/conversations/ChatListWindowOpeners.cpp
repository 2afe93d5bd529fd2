/*
 * Carries out the window requests of the conversation list. Closing looks the partner up in the
 * chat window registry, while group pages and contact details are passed on to the two openers
 * given at construction. A null argument is ignored in all three calls.
 */
#include "ui/quorvane/lists/conversations/ChatListWindowOpeners.h"

#include "core/api/Contactable.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowView.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

namespace lists {

ChatListWindowOpeners::ChatListWindowOpeners(GroupPropertiesOpener& groupProperties,
                                             ContactDetailOpener& contactDetails)
    : groupProperties_(groupProperties), contactDetails_(contactDetails) {}

void ChatListWindowOpeners::closeChat(Q::Contactable* partner) {
    // Without a registry there is no open chat to close, so Instance is reached only once one
    // exists.
    if (partner == nullptr || !chat::ChatWindows::HasInstance()) {
        return;
    }
    if (chat::ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(partner);
        chat != nullptr) {
        chat->view().performClose();
    }
}

void ChatListWindowOpeners::showGroupProperties(Q::Group* group) {
    if (group != nullptr) {
        groupProperties_.showGroupPropertiesForGroup(group);
    }
}

void ChatListWindowOpeners::showContactDetails(Q::Contact* contact) {
    if (contact != nullptr) {
        contactDetails_.showContactDetails(contact);
    }
}

} // namespace lists
