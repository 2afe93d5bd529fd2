#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"

#include <cstdint>

struct ServiceHandle;

namespace lists {

// The contact list's second data source: one section, "Blocked Contacts", with the contacts
// that the user's own account has blocked, in ascending id order. Rebuilt at once when made,
// and 0.25 s after "contacts.blocked.changed", the group's change or a listed contact's.
class BlockedContactListSource final : public ContactListSource {
public:
    explicit BlockedContactListSource(ContactListController& controller);
    ~BlockedContactListSource() override;
    BlockedContactListSource(const BlockedContactListSource&) = delete;
    BlockedContactListSource& operator=(const BlockedContactListSource&) = delete;

    void realUpdate() override;
    void getBlockedContacts();
    // The client's contact of that id; null when it holds none (none is made here).
    [[nodiscard]] Q::Contact* handleForContactWithID(std::int64_t contactId) const;

    [[nodiscard]] int numberOfTopLevelRows() const override;
    [[nodiscard]] ContactListSection* sectionAtIndex(int index) override;
    // In the order the rows were added: this source does not sort.
    [[nodiscard]] ContactListRow childOfSection(ContactListSection& section, int index) override;
    [[nodiscard]] bool isBlockedSource() const override { return true; }

    [[nodiscard]] ContactListSection& blockedSection() { return blockedSection_; }

private:
    ServiceHandle* primaryService_ = nullptr;
    ContactListSection blockedSection_;
    api::ScopedSubscription blockedContactsEvent_;
};

} // namespace lists
