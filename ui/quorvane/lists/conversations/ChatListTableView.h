#pragma once

#include <QListView>

namespace lists {

class ChatListController;

// The list's view: double-clicking a row opens its chat, and the context menu of the row
// under the pointer comes from the controller (the row is selected first when it is not).
class ChatListTableView final : public QListView {
    Q_OBJECT
public:
    ChatListTableView(ChatListController& controller, QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ChatListController& controller_;
};

} // namespace lists
