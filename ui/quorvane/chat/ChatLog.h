#pragma once

#include <sys/time.h>

#include <cstddef>

namespace Q {
class Message;
} // namespace Q

namespace chatlog {
class ChatLogController;
} // namespace chatlog

namespace chat {

// What a chat window asks of its chat log: the rows of one conversation. The program's log is
// the web view of ui/quorvane/chatlog (ChatLogViewAdapter); tests put a recording one in its
// place. Main thread only.
class ChatLog {
public:
    virtual ~ChatLog() = default;
    ChatLog(const ChatLog&) = delete;
    ChatLog& operator=(const ChatLog&) = delete;

    // The window that owns the log; null once the window has closed.
    virtual void setController(chatlog::ChatLogController* controller) = 0;
    // Loads the page; the controller hears chatLogLoaded once it has loaded.
    virtual void load() = 0;

    // A live, sent or stored message appended at the bottom.
    virtual void addMessage(Q::Message* message) = 0;
    // A downloaded history message in place of a placeholder below the history row.
    virtual void addHistoryMessage(Q::Message* message) = 0;
    virtual void addHistoryPlaceholder() = 0;
    // Removes the placeholder directly below the history row.
    virtual void popHistoryPlaceholder() = 0;
    // Removes the history row (the controller's nHistoryDownloadRow).
    virtual void removeHistoryButton() = 0;
    // Appends a history button row.
    virtual void addHistoryScrollIndicator(int discontinuity) = 0;
    // Keeps the newest row in sight when the page follows new rows.
    virtual void scrollToBottom() = 0;
    // The page follows new rows again from now on (the user sent one).
    virtual void followNewRows() = 0;

    // Where the next history download starts, and how many unstamped messages to skip.
    [[nodiscard]] virtual timeval timestampAfterRow(int row, int* skip) const = 0;
    [[nodiscard]] virtual std::size_t itemCount() const = 0;

    // The window closes: the log drops its rows and stops calling the window.
    virtual void windowWillClose() = 0;

protected:
    ChatLog() = default;
};

} // namespace chat
