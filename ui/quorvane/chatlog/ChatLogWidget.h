#pragma once

#include "platform/web/ScriptReplyGuard.h"

#include <QWebEngineView>

#include <functional>
#include <memory>

class QMenu;

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace chatlog {

class ChatLogEnvironment;
class ChatLogView;
class WebChatLogPage;

// The chat log as a widget of the chat window: a web view showing the log's page, with the
// log's model behind it. Drag and drop over it goes to the log's controller. The chat window
// drives the log through chatLog().
class ChatLogWidget final : public QWebEngineView {
public:
    explicit ChatLogWidget(QWidget* parent = nullptr);
    ChatLogWidget(ChatLogEnvironment& environment, QWidget* parent);
    ~ChatLogWidget() override;

    [[nodiscard]] ChatLogView& chatLog() { return *log_; }

    // Makes the contact menu of a message's sender (in a group conversation, of that group)
    // for the log's context menu; the program gives the lists' contact menu. Without a
    // factory the sender has no entry.
    using ContactMenuFactory =
        std::function<QMenu*(Q::Contact* contact, Q::Group* group, QWidget* parent)>;
    static void setContactMenuFactory(ContactMenuFactory factory);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showContextMenu(QMenu* selection, const QPoint& globalPosition, double rowId);

    std::unique_ptr<WebChatLogPage> page_;
    std::unique_ptr<ChatLogView> log_;
    // Last: the page goes with the members above and answers its pending calls.
    web::ScriptReplyGuard replies_;
};

} // namespace chatlog
