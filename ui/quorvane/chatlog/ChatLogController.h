#pragma once

class QMimeData;
class QString;

namespace chatlog {

// Joins a group by name for the log's adverts (the chat window's join helper).
class JoinHelper {
public:
    virtual ~JoinHelper() = default;
    virtual void setGroupName(const QString& name) = 0;
    virtual void joinGroup() = 0;

protected:
    JoinHelper() = default;
    JoinHelper(const JoinHelper&) = default;
    JoinHelper& operator=(const JoinHelper&) = default;
};

// What the chat log asks of the chat window that owns it. Main thread only.
class ChatLogController {
public:
    virtual ~ChatLogController() = default;

    // The page has loaded: the window appends the first history button
    // (ChatLogView::addHistoryScrollIndicator) and then the stored messages.
    virtual void chatLogLoaded() = 0;
    // The history button was clicked: download `count` older messages above `row`.
    virtual void downloadMessageHistory(int count, int row) = 0;
    // The row of the history button whose download runs (placeholders go below it).
    [[nodiscard]] virtual int nHistoryDownloadRow() const = 0;
    // The helper that joins a group named by an advert.
    virtual JoinHelper& joinHelper() = 0;

    // Drag and drop over the log, forwarded unchanged; the answers say whether the window
    // takes the drop.
    virtual bool draggingEntered(const QMimeData& /*data*/) { return false; }
    virtual bool draggingUpdated(const QMimeData& /*data*/) { return false; }
    virtual void draggingExited() {}
    virtual bool prepareForDragOperation(const QMimeData& /*data*/) { return false; }
    virtual bool performDragOperation(const QMimeData& /*data*/) { return false; }

protected:
    ChatLogController() = default;
    ChatLogController(const ChatLogController&) = default;
    ChatLogController& operator=(const ChatLogController&) = default;
};

} // namespace chatlog
