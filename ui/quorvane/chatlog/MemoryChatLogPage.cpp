/*
 * Imitates the browser page with a vector of rows, so that the order and content the log asked for
 * can be read back. Loading takes two steps: load() stores the client, and finishLoading() reports
 * to it later. Until then no client is told anything. Rows are found by a linear search on their
 * number.
 */
#include "ui/quorvane/chatlog/MemoryChatLogPage.h"

namespace chatlog {

void MemoryChatLogPage::load(ChatLogPageClient& client) {
    client_ = &client;
    ++loads_;
}

void MemoryChatLogPage::finishLoading() {
    if (client_ != nullptr) {
        client_->pageLoaded();
    }
}

void MemoryChatLogPage::reloadAfterRendererEnded() {
    rows_.clear();
    // A fresh page follows the bottom again, whatever was set before.
    scrolledToBottom = QStringLiteral("true");
    if (client_ != nullptr) {
        client_->pageReloaded();
    }
}

std::optional<std::size_t> MemoryChatLogPage::indexOf(ItemId id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].first == id) {
            return i;
        }
    }
    return std::nullopt;
}

const ui::DomNode* MemoryChatLogPage::rowWithId(ItemId id) const {
    const auto index = indexOf(id);
    return index ? &rows_[*index].second : nullptr;
}

void MemoryChatLogPage::appendRow(ItemId id, const ui::DomNode& element) {
    rows_.emplace_back(id, element);
}

void MemoryChatLogPage::insertRowBefore(ItemId id, ItemId before, const ui::DomNode& element) {
    const auto index = indexOf(before);
    // An unknown neighbour puts the row at the end instead of losing it.
    if (!index) {
        appendRow(id, element);
        return;
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(*index), {id, element});
}

void MemoryChatLogPage::replaceRow(ItemId old, ItemId id, const ui::DomNode& element) {
    const auto index = indexOf(old);
    if (index) {
        // The row keeps its place but takes the new number, so the old one is no longer found;
        // updateRow() keeps the number.
        rows_[*index] = {id, element};
    }
}

void MemoryChatLogPage::updateRow(ItemId id, const ui::DomNode& element) {
    const auto index = indexOf(id);
    if (index) {
        rows_[*index].second = element;
    }
}

void MemoryChatLogPage::removeRow(ItemId id) {
    const auto index = indexOf(id);
    if (index) {
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*index));
    }
}

void MemoryChatLogPage::setScrolledToBottom(bool following) {
    scrolledToBottom = following ? QStringLiteral("true") : QStringLiteral("false");
}

void MemoryChatLogPage::scrollToBottomIfFollowing() {
    // Compared as text, so a test that assigns anything other than "true" stops the counting.
    if (scrolledToBottom == u"true") {
        ++scrolls_;
    }
}

} // namespace chatlog
