#pragma once

#include "ui/common/DomNode.h"

#include <QDateTime>

namespace Q {
class Contact;
} // namespace Q

namespace profile {

// The three pages of the contact details window, each built as a "body" whose one "form"
// holds the sections. Every text of the contact's (names, status, profile values, place names) goes
// in as a text node, never as markup. `now` is the moment that ages, local times and "today"
// are reckoned from.
class ContactDetailPages final {
public:
    ContactDetailPages() = delete;

    // Identity and account details.
    [[nodiscard]] static ui::DomNode general(Q::Contact* contact);
    // The extended profile, or "Profile Not Available".
    [[nodiscard]] static ui::DomNode profile(Q::Contact* contact, const QDateTime& now);
    // The last shared position with its map, or "Location Not Available"; an empty form
    // without a contact or user data.
    [[nodiscard]] static ui::DomNode location(Q::Contact* contact, const QDateTime& now);

    // The role shown for the contact's privileges, given the user's own; empty for none.
    [[nodiscard]] static QString roleForPrivileges(unsigned contact, unsigned mine);

    // A "body" holding one empty "form".
    [[nodiscard]] static ui::DomNode emptyPage();
};

} // namespace profile
