#pragma once

#include <cstddef>

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

namespace lists {

// How many contacts the protocol client knows: the conversation list loads the stored
// conversations again whenever that number changes, since the store lists only the
// conversations whose partner the client knows.
class ContactRoster {
public:
    virtual ~ContactRoster() = default;
    [[nodiscard]] virtual std::size_t knownContactCount() const = 0;

protected:
    ContactRoster() = default;
    ContactRoster(const ContactRoster&) = default;
    ContactRoster& operator=(const ContactRoster&) = default;
};

// The windows that the conversation list closes or opens for a row's partner.
class ChatListWindows {
public:
    virtual ~ChatListWindows() = default;
    // Closes the chat window open for the partner, if there is one.
    virtual void closeChat(Q::Contactable* partner) = 0;
    // The group's page (one per group, kept by the application delegate).
    virtual void showGroupProperties(Q::Group* group) = 0;
    // A new contact details window on the contact, which frees itself when closed.
    virtual void showContactDetails(Q::Contact* contact) = 0;

protected:
    ChatListWindows() = default;
    ChatListWindows(const ChatListWindows&) = default;
    ChatListWindows& operator=(const ChatListWindows&) = default;
};

} // namespace lists
