/*
 * Holds the outgoing messages by pointer and decides when each gets a chance to send. An announced
 * message is put on the map, its account is subscribed to and the entry is processed at once;
 * later a change of the account starts it again. Requeue and Remove look the message up and do
 * nothing when it has already left. Entries are shared handles, so one taken off the map lives
 * until the call that is using it lets go.
 */
#include "core/client/OutgoingMessageQueue.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Events.h"
#include "core/api/Message.h"

#include <algorithm>
#include <utility>
#include <vector>

OutgoingMessageQueue::OutgoingMessageQueue(RequestHost& host) : host_(host) {
    outgoingSubscription_ = api::subscribe<api::events::MessagesNewOutgoing>(
        [this](void* argument) { OnOutgoingMessage(static_cast<Q::Message*>(argument)); });
    userSubscription_ =
        api::subscribe<api::events::UserChanged>(this, &OutgoingMessageQueue::OnUserChanged);
}

OutgoingMessageQueue::~OutgoingMessageQueue() {
    outgoingSubscription_.reset();
    userSubscription_.reset();
    // Each subscription ends before its service is let go.
    for (auto& [service, subscription] : services_) {
        subscription.reset();
        api::VX_ReleaseService(service);
    }
    services_.clear();
    std::map<Q::Message*, counted_ptr<OutgoingMessage>> dropped;
    dropped.swap(messages_);
}

void OutgoingMessageQueue::OnOutgoingMessage(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    const counted_ptr<OutgoingMessage> entry(new OutgoingMessage(*this, message));
    // A message announced again starts afresh; the old entry is released.
    messages_[message] = entry;
    ServiceHandle* const service = entry->Service();
    // One subscription and one reference serve all messages of an account. They stay until the
    // queue is destroyed, which the entries' plain service pointers rely on.
    if (service != nullptr && services_.find(service) == services_.end()) {
        services_[api::VX_RetainService(service)] = api::ScopedSubscription::Service(
            service, this, &OutgoingMessageQueue::OnServiceChanged);
    }
    // The entry has to be on the map by now: a block refused during Process finds it again through
    // Find.
    entry->Process();
}

void OutgoingMessageQueue::OnUserChanged() {
    std::map<Q::Message*, counted_ptr<OutgoingMessage>> dropped;
    // The map is empty before the first entry is destroyed. The account subscriptions remain.
    dropped.swap(messages_);
}

void OutgoingMessageQueue::OnServiceChanged(ServiceHandle* service) {
    // Processing can change the map, so the entries are gathered first and kept alive by their
    // handles.
    std::vector<counted_ptr<OutgoingMessage>> due;
    for (const auto& [message, entry] : messages_) {
        if (entry->Service() == service) {
            due.push_back(entry);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->Message()->localTime < b->Message()->localTime;
    });
    for (const counted_ptr<OutgoingMessage>& entry : due) {
        // Lifts the wait left by a refusal; Process would otherwise return at once.
        entry->ServiceChanged();
        entry->Process();
    }
}

void OutgoingMessageQueue::Requeue(Q::Message* message) {
    const counted_ptr<OutgoingMessage> entry = Find(message);
    if (entry) {
        entry->Requeue();
    }
}

void OutgoingMessageQueue::Remove(Q::Message* message) {
    const auto it = messages_.find(message);
    if (it == messages_.end()) {
        return;
    }
    // Out of the map before the entry dies, whatever its destruction sets off.
    const counted_ptr<OutgoingMessage> dropped = std::move(it->second);
    messages_.erase(it);
}

bool OutgoingMessageQueue::Contains(Q::Message* message) const {
    return messages_.find(message) != messages_.end();
}

counted_ptr<OutgoingMessageQueue::OutgoingMessage>
OutgoingMessageQueue::Find(Q::Message* message) const {
    const auto it = messages_.find(message);
    return it != messages_.end() ? it->second : counted_ptr<OutgoingMessage>();
}
