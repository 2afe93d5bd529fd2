/*
 * Passes what a chat window asks of its log on to the web log view, so that the window can work
 * with the ChatLog interface alone. The adapter keeps no state but a reference to the view, which
 * must outlive it. The controller has to be set before load, since the end of loading is reported
 * to it.
 */
#include "ui/quorvane/chat/ChatLogViewAdapter.h"

#include "ui/quorvane/chatlog/ChatLogController.h"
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
    view_.addHistoryMessage(message);
}

void ChatLogViewAdapter::addHistoryPlaceholder() {
    view_.addHistoryPlaceholder();
}

void ChatLogViewAdapter::popHistoryPlaceholder() {
    view_.popHistoryPlaceholder();
}

void ChatLogViewAdapter::removeHistoryButton() {
    view_.removeHistoryButton();
}

void ChatLogViewAdapter::addHistoryScrollIndicator(int discontinuity) {
    view_.addHistoryScrollIndicator(discontinuity);
}

void ChatLogViewAdapter::scrollToBottom() {
    view_.scrollToBottom();
}

void ChatLogViewAdapter::followNewRows() {
    view_.followNewRows();
}

timeval ChatLogViewAdapter::timestampAfterRow(int row, int* skip) const {
    return view_.timestampAfterRow(row, skip);
}

std::size_t ChatLogViewAdapter::itemCount() const {
    return view_.items().size();
}

void ChatLogViewAdapter::windowWillClose() {
    // The controller goes first, so the view has no window to call while its rows are dropped.
    view_.setController(nullptr);
    view_.clearItems();
}

} // namespace chat
