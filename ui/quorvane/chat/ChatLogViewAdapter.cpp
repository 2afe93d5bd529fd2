#include "ui/quorvane/chat/ChatLogViewAdapter.h"

#include "ui/quorvane/chatlog/ChatLogController.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogView.h"

namespace chat {

void ChatLogViewAdapter::setController(chatlog::ChatLogController* controller) {
    view_.setController(controller);
}

void ChatLogViewAdapter::load() {
    view_.awakeFromNib();
}

void ChatLogViewAdapter::addMessage(Q::Message* message) {
    view_.addMessage(message);
}

void ChatLogViewAdapter::addHistoryMessage(Q::Message* message) {
    if (!isPlaceholderAt(historyRow() + 1)) {
        // More came than was asked for: the message still lands directly below the history
        // row, above the ones of this download that came before it.
        view_.addHistoryPlaceholder();
    }
    view_.addHistoryMessage(message);
}

void ChatLogViewAdapter::addHistoryPlaceholder() {
    view_.addHistoryPlaceholder();
}

void ChatLogViewAdapter::popHistoryPlaceholder() {
    if (isPlaceholderAt(1)) {
        view_.popHistoryPlaceholder();
    }
}

void ChatLogViewAdapter::removeHistoryButton() {
    const std::size_t row = historyRow();
    const auto& items = view_.items();
    if (row < items.size() &&
        dynamic_cast<const chatlog::ChatLogItem_HistoryButton*>(items[row].get()) != nullptr) {
        view_.removeHistoryButton();
    }
}

void ChatLogViewAdapter::addHistoryScrollIndicator(int discontinuity) {
    view_.addHistoryScrollIndicator(discontinuity);
}

void ChatLogViewAdapter::scrollToBottom() {
    view_.scrollToBottom();
}

timeval ChatLogViewAdapter::timestampAfterRow(int row, int* skip) const {
    return view_.timestampAfterRow(row, skip);
}

std::size_t ChatLogViewAdapter::itemCount() const {
    return view_.items().size();
}

void ChatLogViewAdapter::windowWillClose() {
    view_.setController(nullptr);
    view_.clearItems();
}

std::size_t ChatLogViewAdapter::historyRow() const {
    const chatlog::ChatLogController* const controller = view_.controller();
    const int row = controller != nullptr ? controller->nHistoryDownloadRow() : 0;
    return row < 0 ? 0 : static_cast<std::size_t>(row);
}

bool ChatLogViewAdapter::isPlaceholderAt(std::size_t row) const {
    const auto& items = view_.items();
    return row < items.size() && dynamic_cast<const chatlog::ChatLogItem_HistoryPlaceholder*>(
                                     items[row].get()) != nullptr;
}

} // namespace chat
