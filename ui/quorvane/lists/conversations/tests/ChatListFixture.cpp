/*
 * Builds a conversation list on the store and unread counter and gives tests the means to feed it
 * and read it back. Messages go in as API events; rows, previews and the unread counts in memory
 * and in the store come out. The controller is made only when first asked for, so a test can fill
 * the store and set the fakes beforehand.
 */
#include "ui/quorvane/lists/conversations/tests/ChatListFixture.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "ui/quorvane/lists/conversations/ChatListController.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"

namespace liststest {

ChatListFixture::ChatListFixture() {
    // The counter and the store are in place before any message is announced, so that they can
    // take part in what the tests send.
    ConversationUnreadCount::BindToApi();
    (void)ConversationStore::Instance();
    setOnlineStatus(1);
}

ChatListFixture::~ChatListFixture() {
    // The controller goes first, while the fakes and timers it was given are still there.
    controller_.reset();
}

lists::ChatListController& ChatListFixture::controller() {
    if (controller_ == nullptr) {
        controller_ = std::make_unique<lists::ChatListController>(
            roster_, windows_, alerts_, [] { return static_cast<const void*>(nullptr); }, timers_);
        // The table is attached after construction, so its record starts with what the data source
        // reports from here on.
        controller_->dataSource().setTable(&table_);
    }
    return *controller_;
}

lists::ChatListSource& ChatListFixture::source() {
    return controller().dataSource();
}

void ChatListFixture::receive(Q::Contact* sender, Q::Contactable* target,
                              const std::string& payload, std::int64_t seconds, bool store) {
    Q::Message* const message =
        receivedMessage(sender, target, "text/plain", payload, qvtest::at(seconds));
    // The list hears of the message first and the count is raised afterwards, so an existing list
    // has the row by the time its unread count changes.
    api::VX_EmitEvent("messages.new", message);
    if (store) {
        api::VX_AddUnreadMessage(message);
        api::VX_EmitEvent("messages.new.complete", message);
    }
    // Whoever keeps the message holds a reference of its own; this gives back the one from making
    // it.
    api::VX_ReleaseMessage(message);
}

void ChatListFixture::send(Q::Contactable* target, const std::string& payload,
                           std::int64_t seconds) {
    Q::Message* const message = ownMessage(target, "text/plain", payload, qvtest::at(seconds));
    api::VX_NotifyOutgoingMessage(message);
    api::VX_ReleaseMessage(message);
}

std::vector<Q::Contactable*> ChatListFixture::rows() {
    std::vector<Q::Contactable*> partners;
    for (const auto& item : source().items()) {
        partners.push_back(item->pTarget());
    }
    return partners;
}

std::vector<QString> ChatListFixture::previews() {
    std::vector<QString> texts;
    for (const auto& item : source().items()) {
        texts.push_back(item->messagePreview());
    }
    return texts;
}

void ChatListFixture::settle() {
    // The delayed update waits 250 ms after the last change, so 300 is enough to run it.
    timers_.advance(300);
}

void ChatListFixture::setOnlineStatus(int status) {
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kOnlineStatus;
    account.nOnlineStatus = status;
    api::VX_UpdateService(myService_, &account);
}

int ChatListFixture::memoryUnread(Q::Contactable* partner) const {
    return api::VX_GetUnreadCount(partner, partner->isGroup());
}

int ChatListFixture::storedUnread(Q::Contactable* partner) {
    // -1 stays when the store has no entry for the partner, which keeps a deleted conversation
    // apart from a read one with 0.
    int count = -1;
    for (ConversationListEntry& entry : ConversationStore::Instance()->LoadConversationList()) {
        if (entry.partner == partner) {
            count = entry.unreadCount;
        }
        // Each loaded entry brings a reference to its message. The loop therefore runs to the end
        // and releases them all instead of stopping at the match.
        api::VX_ReleaseMessage(entry.message);
    }
    return count;
}

} // namespace liststest
