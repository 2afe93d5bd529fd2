/*
 * Turns double clicks, menu choices and confirmed deletions into calls on the data source, the
 * conversation store, the chat commands and the windows. A row number is first resolved to an item
 * and the item to its partner; when either is missing, nothing happens. Deleting takes two steps:
 * an alert is presented, and the work is done later in its callback, which may find the controller
 * gone. The menu actions work on the item stored in the menu, not on a row.
 */
#include "ui/quorvane/lists/conversations/ChatListController.h"

#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "platform/dispatch/MainThread.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/ChatListServices.h"

#include <utility>

namespace lists {

// The roster and the timers are only passed on to the data source, while the windows are also kept
// here to close chats and show properties. sheetWindow may be empty and is tested before each
// call.
ChatListController::ChatListController(ContactRoster& roster, ChatListWindows& windows,
                                       ui::AlertPresenter& alerts,
                                       std::function<const void*()> sheetWindow,
                                       platform::TimerService& timers)
    : windows_(windows), alerts_(alerts), sheetWindow_(std::move(sheetWindow)),
      dataSource_(std::make_unique<ChatListSource>(roster, windows, timers)) {}

ChatListController::~ChatListController() = default;

void ChatListController::doubleClick(int clickedRow) {
    QV_ASSERT_MAIN_THREAD();
    // A negative row stands for a click that hit no row.
    if (clickedRow < 0) {
        return;
    }
    const ChatListSource::Item item = dataSource_->objectValue(clickedRow);
    if (item == nullptr) {
        return;
    }
    Q::Contactable* const partner = item->pTarget();
    if (partner == nullptr) {
        return;
    }
    // isGroup decides which downcast is valid; a cast to the wrong class would be undefined
    // behaviour.
    if (partner->isGroup()) {
        api::call<api::commands::OpenGroupChat>(static_cast<Q::Group*>(partner));
    } else {
        api::call<api::commands::OpenContactChat>(static_cast<Q::Contact*>(partner));
    }
}

void ChatListController::deleteAll() {
    QV_ASSERT_MAIN_THREAD();
    ui::Alert alert;
    alert.message = ui::LocalizedString("Delete Messages");
    alert.informativeText =
        ui::LocalizedString("Are you sure you wish to empty the messages list?");
    // Default, alternate, other.
    alert.buttons = {ui::LocalizedString("Delete All"), ui::LocalizedString("Cancel"),
                     ui::LocalizedString("Delete Strangers")};
    // Return must not empty every conversation: Cancel is the safe answer.
    alert.defaultButton = 1;
    // Asked for at each alert rather than stored, so the sheet goes on the window that exists at
    // that moment.
    alert.sheetWindow = sheetWindow_ ? sheetWindow_() : nullptr;
    alerts_.present(alert, [self = anchor_.handle()](int button) {
        ChatListController* const controller = self.get();
        if (controller == nullptr) {
            return;
        }
        // The codes stand in the order of alert.buttons: button 0 gives 1 (delete all), button 1
        // gives 0 (cancel) and button 2 gives -1 (strangers). Change both lists together. An index
        // outside them, such as -1, counts as Cancel.
        constexpr int kCodes[] = {kDeleteAll, kCancel, kDeleteStrangers};
        controller->alertDidEnd(button >= 0 && button < 3 ? kCodes[button] : kCancel);
    });
}

// kCancel and any unknown code fall through both tests and delete nothing.
void ChatListController::alertDidEnd(int returnCode) {
    if (returnCode == kDeleteAll) {
        dataSource_->deleteAll();
    } else if (returnCode == kDeleteStrangers) {
        dataSource_->deleteStrangers();
    }
}

void ChatListController::markAllRead() {
    dataSource_->markAllAsRead();
}

std::optional<ChatListMenu> ChatListController::menuForRow(int row) const {
    return ChatListMenu::forItem(dataSource_->objectValue(row));
}

// Only groups can be muted, so an item with a contact as partner is left alone.
void ChatListController::mute(const std::shared_ptr<ChatListItem>& item) {
    Q::Contactable* const partner = item != nullptr ? item->pTarget() : nullptr;
    if (partner == nullptr || !partner->isGroup()) {
        return;
    }
    auto* const group = static_cast<Q::Group*>(partner);
    // The record is read first so that the flip keeps the other settings: a value of 6 becomes 7
    // (muted) and 7 becomes 6 again. uFlags is then set to the user settings alone, replacing
    // whatever the read left there.
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group, &record);
    record.uFlags = VX_GROUPDATA::kUserSettings;
    record.uUserSettings ^= 1U;
    api::VX_UpdateGroup(group, &record);
    // The unread count keeps its own muted state and is given the bit as it is after the flip.
    ConversationUnreadCount::Instance()->SetMuted(group, (record.uUserSettings & 1U) != 0);
    // The total stays as it was, so nothing else redraws the badge in its new colour.
    dataSource_->setNeedsDisplay();
}

void ChatListController::confirmDeleteItem(const std::shared_ptr<ChatListItem>& item) {
    if (item == nullptr || item->pTarget() == nullptr) {
        return;
    }
    ui::Alert alert;
    alert.message = ui::LocalizedString("Delete Messages");
    alert.informativeText =
        ui::LocalizedString("Are you sure you wish to delete the messages of this conversation?");
    alert.buttons = {ui::LocalizedString("Delete"), ui::LocalizedString("Cancel")};
    alert.defaultButton = 1;
    alert.sheetWindow = sheetWindow_ ? sheetWindow_() : nullptr;
    // The callback holds the item itself, so the answer still applies to the same conversation if
    // the rows move or the row goes while the question is open. Only button 0 deletes; any other
    // index, a negative one included, leaves everything as it is.
    alerts_.present(alert, [self = anchor_.handle(), item](int button) {
        if (ChatListController* const controller = self.get();
            controller != nullptr && button == 0) {
            controller->deleteItem(item);
        }
    });
}

// Deletes without asking; confirmDeleteItem is the way in that asks first.
void ChatListController::deleteItem(const std::shared_ptr<ChatListItem>& item) {
    // The item keeps the partner alive until the window has closed.
    const std::shared_ptr<ChatListItem> keep = item;
    Q::Contactable* const partner = keep != nullptr ? keep->pTarget() : nullptr;
    if (partner == nullptr) {
        return;
    }
    // The stored messages go first, then the unread mark, then the row. partner is a raw pointer
    // that is still used after the row has been removed.
    ConversationStore::Instance()->DeleteConversation(partner);
    dataSource_->markTargetAsRead(partner);
    dataSource_->removeItem(keep.get());
    windows_.closeChat(partner);
}

void ChatListController::properties(const std::shared_ptr<ChatListItem>& item) {
    Q::Contactable* const partner = item != nullptr ? item->pTarget() : nullptr;
    if (partner == nullptr) {
        return;
    }
    if (partner->isGroup()) {
        windows_.showGroupProperties(static_cast<Q::Group*>(partner));
    } else {
        windows_.showContactDetails(static_cast<Q::Contact*>(partner));
    }
}

// The menu carries the item it was made for, so a list that is sorted again while the menu is open
// cannot turn the action on another conversation.
void ChatListController::perform(const ChatListMenu& menu, ChatListMenu::Action action) {
    switch (action) {
    case ChatListMenu::Action::Mute:
        mute(menu.item);
        break;
    case ChatListMenu::Action::Delete:
        confirmDeleteItem(menu.item);
        break;
    case ChatListMenu::Action::Properties:
        properties(menu.item);
        break;
    case ChatListMenu::Action::None:
        break;
    }
}

} // namespace lists
