#pragma once

#include "ui/quorvane/lists/conversations/ChatListServices.h"

namespace lists {

class ContactDetailOpener;
class GroupPropertiesOpener;

// The windows of the conversation list as the program has them: chats close through the chat
// window registry; group pages and contact details open through the openers that the menus
// of the lists use as well. The openers must outlive this object.
class ChatListWindowOpeners final : public ChatListWindows {
public:
    ChatListWindowOpeners(GroupPropertiesOpener& groupProperties,
                          ContactDetailOpener& contactDetails);

    void closeChat(Q::Contactable* partner) override;
    void showGroupProperties(Q::Group* group) override;
    void showContactDetails(Q::Contact* contact) override;

private:
    GroupPropertiesOpener& groupProperties_;
    ContactDetailOpener& contactDetails_;
};

} // namespace lists
