#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lists {

class ChatListItem;

// The context menu of a conversation row, as the view builds it: title "Chat"; for a group
// "Mute" (checked while muted) and a separator; "Delete" and a separator; then "Properties"
// for a group or "Profile" for a contact. The titles are not localised, and no entry has a
// key equivalent.
struct ChatListMenu {
    enum class Action { None, Mute, Delete, Properties };

    struct Entry {
        // A separator has no title and no action.
        bool separator = false;
        QString title;
        Action action = Action::None;
        bool checked = false;
    };

    QString title;
    std::vector<Entry> entries;
    // What every entry acts on.
    std::shared_ptr<ChatListItem> item;

    // The menu for the row's item; none for a row without one.
    [[nodiscard]] static std::optional<ChatListMenu> forItem(std::shared_ptr<ChatListItem> item);
};

} // namespace lists
