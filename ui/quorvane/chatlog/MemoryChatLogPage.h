#pragma once

#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/ChatLogPage.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace chatlog {

// A chat log page kept in memory, for tests of the log and of its owners without a browser:
// it keeps the rows in order with copies of their elements, stands in for the script's
// bScrolledToBottom and counts its scrollToBottom() calls. load() only remembers the client;
// finishLoading() plays the page's load.
class MemoryChatLogPage final : public ChatLogPage {
public:
    MemoryChatLogPage() = default;

    void load(ChatLogPageClient& client) override;
    void appendRow(ItemId id, const ui::DomNode& element) override;
    void insertRowBefore(ItemId id, ItemId before, const ui::DomNode& element) override;
    void replaceRow(ItemId old, ItemId id, const ui::DomNode& element) override;
    void updateRow(ItemId id, const ui::DomNode& element) override;
    void removeRow(ItemId id) override;
    void setScrolledToBottom(bool following) override;
    void scrollToBottomIfFollowing() override;

    // Tells the client that the page has loaded.
    void finishLoading();
    // Plays a renderer that ended and a page loaded afresh: the rows are gone and the client
    // hears pageReloaded.
    void reloadAfterRendererEnded();
    [[nodiscard]] int loadCount() const { return loads_; }
    [[nodiscard]] ChatLogPageClient* client() const { return client_; }

    [[nodiscard]] std::size_t rowCount() const { return rows_.size(); }
    [[nodiscard]] ItemId rowId(std::size_t index) const { return rows_[index].first; }
    [[nodiscard]] const ui::DomNode& row(std::size_t index) const { return rows_[index].second; }
    // The element of the row with the number, or null.
    [[nodiscard]] const ui::DomNode* rowWithId(ItemId id) const;

    // The script's bScrolledToBottom as text ("true" at the start).
    QString scrolledToBottom = QStringLiteral("true");
    [[nodiscard]] int scrollCount() const { return scrolls_; }

private:
    [[nodiscard]] std::optional<std::size_t> indexOf(ItemId id) const;

    ChatLogPageClient* client_ = nullptr;
    int loads_ = 0;
    int scrolls_ = 0;
    std::vector<std::pair<ItemId, ui::DomNode>> rows_;
};

} // namespace chatlog
