#pragma once

#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/ChatLogPage.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace chatlog {

class ChatLogView;

// One entry of a row's context menu: a separator, the "Selection" entry that holds the page's
// own entries, or a titled entry whose submenu is the contact menu of a sender (in a group
// conversation, of that group).
struct ContextMenuEntry {
    QString title;
    bool separator = false;
    Q::Contact* contact = nullptr;
    Q::Group* group = nullptr;
    bool selection = false;
};

// One row of the chat log: an object that owns the row's element and keeps it up to date.
// The element carries the attribute "ChatLogItem" with the row's number. Items are made
// with makeItem, which runs their set-up once the object is complete. Main thread only.
class ChatLogItem {
public:
    explicit ChatLogItem(ChatLogView& chatLogView);
    virtual ~ChatLogItem();
    ChatLogItem(const ChatLogItem&) = delete;
    ChatLogItem& operator=(const ChatLogItem&) = delete;

    [[nodiscard]] ItemId itemId() const { return id_; }
    [[nodiscard]] ChatLogView& chatLogView() const { return view_; }

    // The row's element, built on first use.
    ui::DomNode& DOMElement();

    // Refreshes the element from the item's data; nothing in the base.
    virtual void update() {}
    // Adds the item's own entries to a context menu; nothing in the base.
    virtual void updateContextMenuItems(std::vector<ContextMenuEntry>& /*menu*/) {}

    // The set-up that calls overridable methods, run by makeItem.
    virtual void awake() {}

protected:
    // Fills the element built by the base (a "div" with the row's number).
    virtual void buildElement(ui::DomNode& /*element*/) {}
    // Tells the page that the element changed.
    void elementChanged();
    // Brings what the element refers to up to date before the page gets it; nothing in the
    // base.
    virtual void prepareElement() {}

private:
    ChatLogView& view_;
    ItemId id_;
    std::optional<ui::DomNode> element_;
};

// Makes an item and runs its set-up.
template <class T, class... Args>
std::unique_ptr<T> makeItem(Args&&... args) {
    auto item = std::make_unique<T>(std::forward<Args>(args)...);
    item->awake();
    return item;
}

// Row 0 and the rows that follow discontinuities: the button that downloads older history.
class ChatLogItem_HistoryButton final : public ChatLogItem {
public:
    using ChatLogItem::ChatLogItem;

protected:
    void buildElement(ui::DomNode& element) override;
};

// A row that stands for a history message while the download runs.
class ChatLogItem_HistoryPlaceholder final : public ChatLogItem {
public:
    using ChatLogItem::ChatLogItem;

protected:
    void buildElement(ui::DomNode& element) override;
};

} // namespace chatlog
