/*
 * Builds a row's context menu as plain data: nothing is run here, each entry just carries the
 * Action to take. forItem looks at the row's partner, appends the entries in display order and
 * hands the row's item to the menu, so the menu has its target with it.
 */
#include "ui/quorvane/lists/conversations/ChatListMenu.h"

#include "core/api/ApiGroups.h"
#include "core/api/Contactable.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"

#include <utility>

namespace lists {

namespace {

ChatListMenu::Entry Separator() {
    ChatListMenu::Entry entry;
    entry.separator = true;
    return entry;
}

ChatListMenu::Entry Item(const char* title, ChatListMenu::Action action, bool checked = false) {
    ChatListMenu::Entry entry;
    entry.title = QString::fromLatin1(title);
    entry.action = action;
    entry.checked = checked;
    return entry;
}

} // namespace

std::optional<ChatListMenu> ChatListMenu::forItem(std::shared_ptr<ChatListItem> item) {
    if (item == nullptr) {
        return std::nullopt;
    }
    Q::Contactable* const partner = item->pTarget();
    // A row without a partner takes the contact path: it gets "Delete" and "Profile" but no
    // "Mute".
    const bool group = partner != nullptr && partner->isGroup();

    ChatListMenu menu;
    menu.title = QStringLiteral("Chat");
    if (group) {
        // Zeroed first, so a lookup that fills nothing leaves bit 0 clear and "Mute" unchecked.
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(static_cast<Q::Group*>(partner), &record);
        menu.entries.push_back(Item("Mute", Action::Mute, (record.uUserSettings & 1U) != 0));
        menu.entries.push_back(Separator());
    }
    menu.entries.push_back(Item("Delete", Action::Delete));
    menu.entries.push_back(Separator());
    menu.entries.push_back(Item(group ? "Properties" : "Profile", Action::Properties));
    // Moved last, after every use of the parameter; the menu now shares ownership, so the item
    // outlives its row if that goes meanwhile.
    menu.item = std::move(item);
    return menu;
}

} // namespace lists
