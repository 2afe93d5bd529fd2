#pragma once

#include "ui/quorvane/lists/conversations/ChatListController.h"
#include "ui/quorvane/lists/conversations/ChatListTableView.h"
#include "ui/quorvane/shell/MainWindowPages.h"

#include <QPointer>

#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace lists {

class ChatListModel;
class ChatListWindows;
class ContactRoster;

// The main window's conversations page: the list of recent conversations with its two
// commands, mark all read and delete, under it. The controller and its rows live as long as
// the page; the view is made on first request and belongs to the main window once placed.
class ChatListPage final : public shell::MainWindowPage {
public:
    ChatListPage(ContactRoster& roster, ChatListWindows& windows, ui::AlertPresenter& alerts);
    ~ChatListPage() override;
    ChatListPage(const ChatListPage&) = delete;
    ChatListPage& operator=(const ChatListPage&) = delete;

    QWidget* view() override;

    [[nodiscard]] ChatListController& controller() { return controller_; }
    [[nodiscard]] ChatListModel* model() const { return model_; }
    [[nodiscard]] ChatListTableView* tableView() const { return tableView_.data(); }

private:
    ChatListController controller_;
    QPointer<QWidget> view_;
    // Tells the data source when the view is shown or hidden.
    QPointer<QObject> visibilityWatch_;
    ChatListModel* model_ = nullptr;
    QPointer<ChatListTableView> tableView_;
};

} // namespace lists
