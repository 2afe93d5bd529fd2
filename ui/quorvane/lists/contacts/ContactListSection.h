#pragma once

#include "ui/quorvane/lists/contacts/ContactListItem.h"

#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace lists {

// A row under a section of the contact list: a contact or a group.
using ContactListRow =
    std::variant<std::shared_ptr<ContactListItem>, std::shared_ptr<GroupListItem>>;

// The contact row of a list row, null for a group row.
[[nodiscard]] ContactListItem* contactItemOf(const ContactListRow& row);
// The group row of a list row, null for a contact row.
[[nodiscard]] GroupListItem* groupItemOf(const ContactListRow& row);

// One titled section of the contact list with its rows. The section remembers the user's
// last choice to expand or collapse it across rebuilds.
class ContactListSection final {
public:
    ContactListSection() = default;
    ContactListSection(QString title, bool showItemCount = true, bool collapsed = false);
    ContactListSection(const ContactListSection&) = delete;
    ContactListSection& operator=(const ContactListSection&) = delete;

    // The section row's text: the title and the number of rows in parentheses (without the
    // number when showItemCount is off).
    [[nodiscard]] QString description() const;

    // Every contact row loses its back reference to the list; the rows go and the section
    // is unsorted again.
    void clear();
    // Sorts the rows once after each clear (contact rows by ContactListItem::compare),
    // keeping the order of rows that compare equal.
    void sortIfNeeded();

    std::vector<ContactListRow> items;
    QString title;
    bool sorted = false;
    bool bCollapsed = false;
    bool showItemCount = true;
};

} // namespace lists
