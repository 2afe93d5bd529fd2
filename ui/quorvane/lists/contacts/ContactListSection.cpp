/*
 * Holds the rows of one section and puts them in order only when someone asks for it. The owner
 * calls clear, appends to items and later calls sortIfNeeded, which sorts once and sets a flag.
 * Rows appended after that sort stay unsorted until the next clear.
 */
#include "ui/quorvane/lists/contacts/ContactListSection.h"

#include <algorithm>
#include <utility>

namespace lists {

ContactListItem* contactItemOf(const ContactListRow& row) {
    const auto* item = std::get_if<std::shared_ptr<ContactListItem>>(&row);
    return item != nullptr ? item->get() : nullptr;
}

GroupListItem* groupItemOf(const ContactListRow& row) {
    const auto* item = std::get_if<std::shared_ptr<GroupListItem>>(&row);
    return item != nullptr ? item->get() : nullptr;
}

ContactListSection::ContactListSection(QString sectionTitle, bool showCount, bool collapsed)
    : title(std::move(sectionTitle)), bCollapsed(collapsed), showItemCount(showCount) {}

QString ContactListSection::description() const {
    if (title.isEmpty()) {
        return QStringLiteral("ContactListSection");
    }
    if (!showItemCount) {
        return title;
    }
    // With the title "Online" and 12 rows this gives "Online (12)".
    return QStringLiteral("%1 (%2)").arg(title).arg(static_cast<qulonglong>(items.size()));
}

void ContactListSection::clear() {
    // The rows are shared, so another holder may keep one after the section drops it; it must not
    // go on pointing at the list.
    for (const ContactListRow& row : items) {
        if (ContactListItem* item = contactItemOf(row)) {
            item->setPContactList(nullptr);
        }
    }
    items.clear();
    sorted = false;
}

void ContactListSection::sortIfNeeded() {
    if (sorted) {
        return;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ContactListRow& left, const ContactListRow& right) {
                         // Group rows (only ever alone in their section) before contact rows.
                         if (left.index() != right.index()) {
                             // A contact is alternative 0 of the variant and a group is 1, so the
                             // greater index goes first. Past this test both rows are of the same
                             // kind, which makes the dereferences below valid.
                             return left.index() > right.index();
                         }
                         if (const ContactListItem* l = contactItemOf(left)) {
                             return l->compare(*contactItemOf(right)) < 0;
                         }
                         return groupItemOf(left)->compare(*groupItemOf(right)) < 0;
                     });
    sorted = true;
}

} // namespace lists
