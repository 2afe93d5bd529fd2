#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/quorvane/lists/conversations/ChatListServices.h"

#include <set>

namespace lists {

class ContactDetailOpener;
class GroupPropertiesOpener;

// Stand-in for the protocol client's count of the contacts it knows, until the composition
// root binds the real one: the number of different contacts announced by "contact.changed"
// since it was made. The list loads the stored conversations again whenever it grows.
class StandInContactRoster final : public ContactRoster {
public:
    StandInContactRoster();
    [[nodiscard]] std::size_t knownContactCount() const override { return seen_.size(); }

private:
    std::set<const void*> seen_;
    api::ScopedSubscription contactChanged_;
};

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
