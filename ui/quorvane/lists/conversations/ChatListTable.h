#pragma once

namespace lists {

// What the conversation list's data source tells the view that shows its rows. A change of
// rows is announced before the rows change (will...) and after (did...), so that an item
// model can bracket it; the source changes nothing between a will and its did.
class ChatListTable {
public:
    virtual ~ChatListTable() = default;

    // Whether the view animates single row changes; otherwise it only reloads.
    [[nodiscard]] virtual bool animatesUpdates() const = 0;
    // Row `from` becomes the top row (animated views only).
    virtual void willMoveRowToTop(int from) = 0;
    virtual void didMoveRowToTop() = 0;
    // A new top row slides up and fades in (animated views only).
    virtual void willInsertTopRow() = 0;
    virtual void didInsertTopRow() = 0;
    // The row's object is the same but shows something new.
    virtual void rowChanged(int row) = 0;
    // Every row may have changed.
    virtual void reloadData() = 0;
    // The rows stay, but what they draw from outside the rows (unread badges) changed.
    virtual void setNeedsDisplay() = 0;

protected:
    ChatListTable() = default;
    ChatListTable(const ChatListTable&) = default;
    ChatListTable& operator=(const ChatListTable&) = default;
};

} // namespace lists
