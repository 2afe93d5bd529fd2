#pragma once

#include "core/api/ScopedSubscription.h"
#include "platform/foundation/TimerService.h"
#include "ui/common/VXDelayedUpdater.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Q {
class Contactable;
class Group;
class Message;
} // namespace Q

namespace lists {

class ChatListItem;
class ChatListTable;
class ChatListWindows;
class ContactRoster;

// The rows of the conversation list, newest conversation first, one per partner: filled from
// the stored conversations when the known contacts change, kept current by the message
// events, and emptied, thinned of strangers or read on the user's command. Every change is
// told to the table. Main thread only.
class ChatListSource final {
public:
    using Item = std::shared_ptr<ChatListItem>;

    // The delay of the rebuild after the last change.
    static constexpr double kUpdateDelay = 0.25;
    // How often the rows draw again while shown, so that their ages ("… ago") advance.
    static constexpr std::uint32_t kAgeRefreshMs = 60 * 1000;
    // The connection state in which the client writes its state: no reload then.
    static constexpr int kConnectionSaving = 160;
    // Privileges that keep a non-contact in the list: staff, VIP and agent.
    static constexpr int kKeptPrivileges = 0x10201000;

    // Subscribes to the message, contact and user events, and asks for a first update.
    ChatListSource(ContactRoster& roster, ChatListWindows& windows,
                   platform::TimerService& timers = platform::timers());
    ~ChatListSource();
    ChatListSource(const ChatListSource&) = delete;
    ChatListSource& operator=(const ChatListSource&) = delete;

    // The view that shows the rows; null shows them nowhere. It must outlive the source or
    // be unset first.
    void setTable(ChatListTable* table) { table_ = table; }

    // Puts the message's conversation at the top with the message as its newest.
    void addMessage(Q::Message* message, bool animated = true);
    // Adds the stored conversations, oldest first, so the newest ends at the top; restores
    // their unread counts where the memory has none.
    void loadFromConversationStore();

    // Asks for a rebuild after the delay; forced, it reloads whenever the client knows a
    // contact.
    void update(bool forceReload = true);
    // The rebuild itself: reloads from the store when the number of known contacts changed,
    // else the rows draw again.
    void realUpdate();
    // The rows stay but draw again: their partners' presence or names may have changed, and
    // the view draws those from the partners, not from the rows.
    void refreshVisibleItems();
    void setSuspended(bool suspended);
    // While shown, the rows draw again every kAgeRefreshMs.
    void setShown(bool shown);
    [[nodiscard]] bool shown() const { return ageTimer_ != 0; }

    void deleteAll();
    void deleteStrangers();
    void markAllAsRead();
    void markTargetAsRead(Q::Contactable* partner);
    void OnUserChanged();
    // The rows draw again (their partners' badges or marks changed).
    void setNeedsDisplay();
    // The row of the item goes (by identity); the table reloads.
    void removeItem(const ChatListItem* item);

    // The row that stands for a gap in a group's stored history. The count is not shown.
    [[nodiscard]] static Q::Message* createMissedMessagesPlaceholderMessage(int count,
                                                                            Q::Group* group);

    [[nodiscard]] const std::vector<Item>& items() const { return items_; }
    [[nodiscard]] std::size_t numberOfRows() const { return items_.size(); }
    // The row's item; null outside the rows.
    [[nodiscard]] Item objectValue(int row) const;
    [[nodiscard]] std::size_t nKnownContacts() const { return nKnownContacts_; }
    [[nodiscard]] ui::VXDelayedUpdater& delayedUpdater() const { return *delayedUpdater_; }

private:
    void onMessage(void* argument);
    void reloadTable();

    ContactRoster& roster_;
    ChatListWindows& windows_;
    platform::TimerService& timers_;
    platform::TimerId ageTimer_ = 0;
    ChatListTable* table_ = nullptr;
    std::vector<Item> items_;
    std::size_t nKnownContacts_ = 0;
    std::unique_ptr<ui::VXDelayedUpdater> delayedUpdater_;

    // Declared last, so that they end first.
    api::ScopedSubscription hEvtSub_RecvMessage_;
    api::ScopedSubscription hEvtSub_SentMessage_;
    api::ScopedSubscription hEvtSub_SentRichMessage_;
    api::ScopedSubscription hEvtSub_ContactChanged_;
    api::ScopedSubscription userChangedEvent_;
    api::ScopedSubscription hVarSub_UnreadMessages_;
};

} // namespace lists
