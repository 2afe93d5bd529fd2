// The chat window's side of the message-pack panel: a sent entry takes the window's one way
// into the log, and its finished form goes to the history.

#include "ui/quorvane/chat/ChatWindowController.h"

#include "core/quorvane/ConversationStore.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowDesktop.h"

namespace chat {

ui::AlertPresenter& ChatWindowController::alerts() {
    return desktop_.alerts();
}

void ChatWindowController::showOutgoingRichMessage(Q::Message* message) {
    if (message != nullptr) {
        showOutgoingMessage(message);
    }
}

void ChatWindowController::scrollLogToBottom() {
    chatLog().scrollToBottom();
}

void ChatWindowController::writeRichMessageToHistory(Q::Message* message) {
    if (ConversationStore* const store = ConversationStore::IfInstalled(); store != nullptr) {
        store->WriteMessage(message);
    }
}

} // namespace chat
