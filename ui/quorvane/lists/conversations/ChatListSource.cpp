/*
 * Keeps the conversation rows in step with two inputs: message events, which change one row at
 * once through addMessage, and contact changes, which go through a delayed update that either
 * reads the store again or just redraws. Store entries pass through addMessage as well, so one
 * place decides whether a partner gets a new row or its old one moves up. User commands change the
 * store and the unread counts first and the rows afterwards. The table is optional, and work that
 * can trigger events runs over a copy of the rows.
 */
#include "ui/quorvane/lists/conversations/ChatListSource.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "platform/dispatch/MainThread.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/ChatListServices.h"
#include "ui/quorvane/lists/conversations/ChatListTable.h"

#include <algorithm>
#include <iterator>

namespace lists {

namespace {

// Messages read back from the server's history are neither stored nor listed.
constexpr int kHistoryDelivery = 3;

} // namespace

// The updater is made before the subscriptions because the contact handler and the first update()
// use it.
ChatListSource::ChatListSource(ContactRoster& roster, ChatListWindows& windows,
                               platform::TimerService& timers)
    : roster_(roster), windows_(windows), timers_(timers),
      delayedUpdater_(
          std::make_unique<ui::VXDelayedUpdater>([this] { realUpdate(); }, kUpdateDelay, timers)) {
    QV_ASSERT_MAIN_THREAD();
    hEvtSub_RecvMessage_ =
        api::subscribe<api::events::MessagesNew>(this, &ChatListSource::onMessage);
    hEvtSub_SentMessage_ =
        api::subscribe<api::events::MessagesNewOutgoing>(this, &ChatListSource::onMessage);
    hEvtSub_SentRichMessage_ =
        api::subscribe<api::events::MessagesNewRichMessage>(this, &ChatListSource::onMessage);
    // Not forced: contacts change often without changing in number, and then a redraw is enough.
    hEvtSub_ContactChanged_ =
        api::subscribe<api::events::ContactChanged>([this] { update(false); });
    userChangedEvent_ =
        api::subscribe<api::events::UserChanged>(this, &ChatListSource::OnUserChanged);
    // The unread badges are drawn from the counter, not from the rows.
    hVarSub_UnreadMessages_ =
        api::ScopedSubscription::Variable("messages.unread", [this] { setNeedsDisplay(); });
    update();
}

ChatListSource::~ChatListSource() {
    // Cancels the age timer, whose callback holds `this`; the subscriptions end by themselves
    // after this body.
    setShown(false);
    delayedUpdater_->setSuspended(true);
}

ChatListSource::Item ChatListSource::objectValue(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) {
        return nullptr;
    }
    return items_[static_cast<std::size_t>(row)];
}

void ChatListSource::onMessage(void* argument) {
    auto* const message = static_cast<Q::Message*>(argument);
    if (message == nullptr) {
        return;
    }
    // Zeroed, so a lookup that fills nothing leaves delivery type 0 and the message is taken as a
    // live one.
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    if (record.deliveryType == kHistoryDelivery) {
        return;
    }
    addMessage(message);
}

// Finds the partner's row, gives it the message and brings it to the top. With rows A, B, C, a
// message for C finds row 2: willMoveRowToTop(2), the rows become C, A, B, didMoveRowToTop(), then
// rowChanged(0). A message for A moves nothing and sends rowChanged(0) alone.
void ChatListSource::addMessage(Q::Message* message, bool animated) {
    QV_ASSERT_MAIN_THREAD();
    Q::Contactable* const partner = api::partnerOf(message);
    // A message without a partner belongs to no conversation and would make a row nobody can
    // open or match.
    if (partner == nullptr) {
        return;
    }
    // From here on `animated` implies a table, so the calls below need no null check.
    animated = animated && table_ != nullptr && table_->animatesUpdates();

    const auto found = std::find_if(items_.begin(), items_.end(), [partner](const Item& item) {
        return SameConversationPartner(item->pTarget(), partner);
    });
    if (found == items_.end()) {
        Item item = std::make_shared<ChatListItem>(message);
        if (animated) {
            table_->willInsertTopRow();
        }
        items_.insert(items_.begin(), std::move(item));
        if (animated) {
            table_->didInsertTopRow();
        }
    } else {
        const int row = static_cast<int>(std::distance(items_.begin(), found));
        // A second owner keeps the item alive through the erase, which also invalidates `found`.
        // The same object goes back in, so holders of the item still match its row.
        Item item = *found;
        item->setMessage(message);
        if (row != 0) {
            if (animated) {
                table_->willMoveRowToTop(row);
            }
            items_.erase(found);
            items_.insert(items_.begin(), std::move(item));
            if (animated) {
                table_->didMoveRowToTop();
            }
        }
        // Sent after the move has ended, when the row's index is 0 in the new order.
        if (animated) {
            table_->rowChanged(0);
        }
    }
    if (!animated) {
        reloadTable();
    }
}

// Merges into the present rows and removes none; a caller that wants rows gone clears items_
// first, as deleteStrangers does. Each loaded entry brings a message reference that is released
// here once the row has been made.
void ChatListSource::loadFromConversationStore() {
    QV_ASSERT_MAIN_THREAD();
    std::vector<ConversationListEntry> entries =
        ConversationStore::Instance()->LoadConversationList();
    for (ConversationListEntry& entry : entries) {
        Q::Contactable* const partner = entry.partner;
        const bool isGroup = partner != nullptr && partner->isGroup();
        // A live count wins over the stored one: stored 4 with live 0 sets 4, while live 2 stays
        // 2.
        if (partner != nullptr && entry.unreadCount != 0 &&
            api::VX_GetUnreadCount(partner, isGroup) == 0) {
            ConversationUnreadCount::Instance()->SetCount(partner, isGroup, entry.unreadCount);
        }
        // After a gap the group's row shows the placeholder instead of the stored message. The
        // placeholder is created here, so it is released here too, besides the entry's own
        // message.
        if (entry.discontinuity != 0 && isGroup) {
            Q::Message* const placeholder =
                createMissedMessagesPlaceholderMessage(0, static_cast<Q::Group*>(partner));
            addMessage(placeholder, false);
            api::VX_ReleaseMessage(placeholder);
        } else {
            addMessage(entry.message, false);
        }
        api::VX_ReleaseMessage(entry.message);
        entry.message = nullptr;
    }
}

void ChatListSource::update(bool forceReload) {
    if (forceReload) {
        // Zero differs from any real count, so realUpdate reloads: with 12 contacts known, 12 !=
        // 0. If the roster still reports 0 the rows are just redrawn.
        nKnownContacts_ = 0;
    }
    delayedUpdater_->setNeedsUpdate(true);
}

void ChatListSource::realUpdate() {
    QV_ASSERT_MAIN_THREAD();
    // Leaves before nKnownContacts_ is touched, so a later run still sees the difference and
    // reloads.
    if (api::VX_GetVariableInt("connection.state") == kConnectionSaving) {
        return;
    }
    const std::size_t known = roster_.knownContactCount();
    if (known != nKnownContacts_) {
        nKnownContacts_ = known;
        loadFromConversationStore();
        // Needed even though addMessage reloads the table itself: with an empty store it never
        // runs.
        reloadTable();
    } else {
        refreshVisibleItems();
    }
}

void ChatListSource::refreshVisibleItems() {
    setNeedsDisplay();
}

void ChatListSource::setSuspended(bool suspended) {
    delayedUpdater_->setSuspended(suspended);
}

// ageTimer_ doubles as the shown flag, with 0 for hidden. Repeated calls with the same value do
// nothing, so a second Show cannot start a second timer.
void ChatListSource::setShown(bool shown) {
    QV_ASSERT_MAIN_THREAD();
    if (shown && ageTimer_ == 0) {
        ageTimer_ = timers_.start(kAgeRefreshMs, [this] { setNeedsDisplay(); });
    } else if (!shown && ageTimer_ != 0) {
        timers_.cancel(ageTimer_);
        ageTimer_ = 0;
    }
}

void ChatListSource::deleteAll() {
    QV_ASSERT_MAIN_THREAD();
    // Comes first, because it takes the partners from items_, which is empty after the clear
    // below.
    markAllAsRead();
    ConversationStore::Instance()->DeleteAll();
    items_.clear();
    reloadTable();
}

// Deletes the conversations of single contacts who are neither on the contact list nor privileged,
// then builds the rows anew from what the store still holds. Groups stay, and so does a contact
// whose service reports online status 0.
void ChatListSource::deleteStrangers() {
    QV_ASSERT_MAIN_THREAD();
    Q::Group* const contactList = api::VX_GetGroup(0, true);
    // The rows keep their partners alive while conversations and windows go.
    const std::vector<Item> rows = items_;
    for (const Item& item : rows) {
        Q::Contactable* const partner = item->pTarget();
        if (partner == nullptr || partner->isGroup()) {
            continue;
        }
        // Offline, the client may not know who is on the contact list yet.
        if (ServiceHandle* const service = partner->service(); service != nullptr) {
            VX_SERVICEDATA account{};
            api::VX_GetServiceInfo(service, &account);
            if (account.nOnlineStatus == 0) {
                continue;
            }
        }
        auto* const contact = static_cast<Q::Contact*>(partner);
        VX_CONTACTDATA record{};
        api::VX_GetContactInfo(contact, &record);
        // Both tests must hold. The mask has three bits and one is enough to stay: privileges
        // 0x00200000 & 0x10201000 is not 0, so that contact is kept.
        const bool stranger = !api::VX_IsGroupMember(contactList, contact) &&
                              (record.privileges & kKeptPrivileges) == 0;
        if (stranger) {
            markTargetAsRead(partner);
            ConversationStore::Instance()->DeleteConversation(partner);
            windows_.closeChat(partner);
        }
    }
    // Balances the VX_GetGroup above; the loop needs the group until its last membership test.
    api::VX_ReleaseGroup(contactList);
    items_.clear();
    loadFromConversationStore();
    reloadTable();
}

void ChatListSource::markAllAsRead() {
    // A copy: clearing a count publishes "messages.unread", whose subscribers may reach here.
    const std::vector<Item> rows = items_;
    for (const Item& item : rows) {
        markTargetAsRead(item->pTarget());
    }
}

void ChatListSource::markTargetAsRead(Q::Contactable* partner) {
    ConversationStore::Instance()->MarkConversationRead(partner);
}

// Empties the list for a change of user and clears the counts in memory, without touching the
// stored conversations. nKnownContacts_ keeps its value, so the store is read again once the
// number of contacts differs or an update is forced.
void ChatListSource::OnUserChanged() {
    QV_ASSERT_MAIN_THREAD();
    const std::vector<Item> rows = items_;
    for (const Item& item : rows) {
        if (Q::Contactable* const partner = item->pTarget(); partner != nullptr) {
            // Forgotten with the user, not read: the stored count stays for the next sign-in.
            ConversationUnreadCount::Instance()->Clear(partner, partner->isGroup());
        }
    }
    items_.clear();
    reloadTable();
}

// Compares addresses and never reads through the pointer, so one that matches no row removes
// nothing. The erase may destroy the item, so it is not used afterwards.
void ChatListSource::removeItem(const ChatListItem* item) {
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [item](const Item& row) { return row.get() == item; });
    if (found != items_.end()) {
        items_.erase(found);
    }
    reloadTable();
}

// The caller owns the returned message and must release it, as loadFromConversationStore does.
Q::Message* ChatListSource::createMissedMessagesPlaceholderMessage(int /*count*/, Q::Group* group) {
    VX_MESSAGEDATA record{};
    // Correlation id, target, group flag, type, complete and delivery type (0xDD).
    record.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kTarget | 0x8 |
                    VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kComplete |
                    VX_MESSAGEDATA::kDeliveryType;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.hTarget = group;
    record.targetIsGroup = true;
    record.szType = "quorvane/x-gmissed";
    record.isComplete = true;
    record.deliveryType = 1;
    return api::VX_CreateMessage(&record);
}

// Like reloadTable, does nothing while no table is set; the rows are kept up to date all the same,
// and a table set later reads them from here.
void ChatListSource::setNeedsDisplay() {
    if (table_ != nullptr) {
        table_->setNeedsDisplay();
    }
}

void ChatListSource::reloadTable() {
    if (table_ != nullptr) {
        table_->reloadData();
    }
}

} // namespace lists
