#pragma once

#include "core/libcommon/WeakHandle.h"
#include "platform/foundation/TimerService.h"
#include "ui/quorvane/lists/conversations/ChatListMenu.h"
#include "ui/quorvane/lists/conversations/ChatListSource.h"

#include <functional>
#include <memory>
#include <optional>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace lists {

class ChatListItem;
class ChatListWindows;
class ContactRoster;

// The conversation list's decisions, apart from its view: opening a row's chat, the delete
// confirmation, marking everything read, and the row menu's mute, delete and properties.
// Owns the data source. Main thread only.
class ChatListController final {
public:
    // The answers of the delete confirmation.
    static constexpr int kDeleteAll = 1;
    static constexpr int kCancel = 0;
    static constexpr int kDeleteStrangers = -1;

    // sheetWindow gives the application's main window, which the confirmation is a sheet on.
    ChatListController(ContactRoster& roster, ChatListWindows& windows, ui::AlertPresenter& alerts,
                       std::function<const void*()> sheetWindow = {},
                       platform::TimerService& timers = platform::timers());
    ~ChatListController();
    ChatListController(const ChatListController&) = delete;
    ChatListController& operator=(const ChatListController&) = delete;

    [[nodiscard]] ChatListSource& dataSource() { return *dataSource_; }

    // Opens the chat of the clicked row; a row outside the list does nothing.
    void doubleClick(int clickedRow);
    // Asks whether to delete all conversations, those with strangers, or none.
    void deleteAll();
    void alertDidEnd(int returnCode);
    void markAllRead();

    // The context menu of the row; none for a row without an item.
    [[nodiscard]] std::optional<ChatListMenu> menuForRow(int row) const;
    // The menu's actions, on the item the menu was made for.
    void mute(const std::shared_ptr<ChatListItem>& item);
    // Asks first, as emptying the whole list does; Cancel is the default answer.
    void confirmDeleteItem(const std::shared_ptr<ChatListItem>& item);
    void deleteItem(const std::shared_ptr<ChatListItem>& item);
    void properties(const std::shared_ptr<ChatListItem>& item);
    void perform(const ChatListMenu& menu, ChatListMenu::Action action);

private:
    ChatListWindows& windows_;
    ui::AlertPresenter& alerts_;
    std::function<const void*()> sheetWindow_;
    std::unique_ptr<ChatListSource> dataSource_;
    // Answers that arrive after the controller went find it gone.
    fwk::WeakAnchor<ChatListController> anchor_{*this};
};

} // namespace lists
