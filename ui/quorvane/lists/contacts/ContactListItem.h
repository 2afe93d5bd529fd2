#pragma once

#include "core/api/ContactableObserver.h"
#include "core/api/GroupMemberData.h"

#include <QString>

#include <cstdint>

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

namespace lists {

// What a contact row tells when its contact changes: the list that built it rebuilds later.
class ContactListItemOwner {
public:
    virtual ~ContactListItemOwner() = default;
    virtual void update() = 0;

protected:
    ContactListItemOwner() = default;
    ContactListItemOwner(const ContactListItemOwner&) = default;
    ContactListItemOwner& operator=(const ContactListItemOwner&) = default;
};

// The row object of a contact in every list: the contact (one reference held), its state in
// the listed group, the list's context number and the list that built it (not owned, null
// for rows made elsewhere). The row watches its contact for as long as it lives. Rows are
// shared (std::shared_ptr) by the lists, cells and menus that show them.
class ContactListItem final : public Q::ContactableObserver {
public:
    explicit ContactListItem(Q::Contact* contact);
    ContactListItem(Q::Contact* contact, Q::GroupMemberData gmd, ContactListItemOwner* contactList);
    ~ContactListItem() override;
    ContactListItem(const ContactListItem&) = delete;
    ContactListItem& operator=(const ContactListItem&) = delete;

    // Negative when this row comes before the other: the owner, administrators, moderators,
    // members who are not banned, then nicknames without regard to case. A strict weak
    // ordering: two owners are ordered by their names like any other pair.
    [[nodiscard]] int compare(const ContactListItem& other) const;
    // The higher reputation first.
    [[nodiscard]] int compareByReputation(const ContactListItem& other) const;

    void contactableDidChange(Q::Contactable* contactable) override;

    [[nodiscard]] Q::Contact* pContact() const { return contact_; }
    [[nodiscard]] Q::GroupMemberData gmd() const { return gmd_; }
    void setGmd(Q::GroupMemberData gmd) { gmd_ = gmd; }
    [[nodiscard]] std::int32_t context() const { return context_; }
    void setContext(std::int32_t context) { context_ = context; }
    [[nodiscard]] ContactListItemOwner* pContactList() const { return contactList_; }
    // The list lets go of its rows when it clears them or goes.
    void setPContactList(ContactListItemOwner* contactList) { contactList_ = contactList; }

private:
    Q::Contact* contact_ = nullptr;
    Q::GroupMemberData gmd_;
    std::int32_t context_ = 0;
    ContactListItemOwner* contactList_ = nullptr;
};

// The row object of a group in every list: the group (one reference held) and the list's
// context number.
class GroupListItem final {
public:
    explicit GroupListItem(Q::Group* group);
    ~GroupListItem();
    GroupListItem(const GroupListItem&) = delete;
    GroupListItem& operator=(const GroupListItem&) = delete;

    // By name without regard to case (ASCII letters only, as the byte order of C), ascending.
    [[nodiscard]] int compare(const GroupListItem& other) const;

    // The group's name as it is now.
    [[nodiscard]] QString groupName() const;
    [[nodiscard]] Q::Group* pGroup() const { return group_; }
    [[nodiscard]] std::int32_t context() const { return context_; }
    void setContext(std::int32_t context) { context_ = context; }

private:
    Q::Group* group_ = nullptr;
    std::int32_t context_ = 0;
};

// Byte-wise comparison of two UTF-8 texts with ASCII letters folded to lower case; null
// counts as the empty text. Negative, 0 or positive.
[[nodiscard]] int caseInsensitiveByteOrder(const char* left, const char* right);

} // namespace lists
