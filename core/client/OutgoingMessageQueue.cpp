#include "core/client/OutgoingMessageQueue.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"

#include <algorithm>
#include <utility>
#include <vector>

OutgoingMessageQueue::OutgoingMessageQueue(RequestHost& host) : host_(host) {
    outgoingSubscription_ =
        api::VX_SubscribeEvent(&OnOutgoingMessageEvent, "messages.new.outgoing", this, false);
    userSubscription_ = api::VX_SubscribeEvent(&OnUserChangedEvent, "user/changed", this, false);
}

OutgoingMessageQueue::~OutgoingMessageQueue() {
    api::VX_UnsubscribeEvent(std::exchange(outgoingSubscription_, nullptr));
    api::VX_UnsubscribeEvent(std::exchange(userSubscription_, nullptr));
    for (const auto& [service, subscription] : services_) {
        api::VX_UnsubscribeService(subscription);
        api::VX_ReleaseService(service);
    }
    services_.clear();
    std::map<Q::Message*, counted_ptr<OutgoingMessage>> dropped;
    dropped.swap(messages_);
}

void OutgoingMessageQueue::OnOutgoingMessageEvent(void* context, void* argument) {
    static_cast<OutgoingMessageQueue*>(context)->OnOutgoingMessage(
        static_cast<Q::Message*>(argument));
}

void OutgoingMessageQueue::OnUserChangedEvent(void* context, void* /*argument*/) {
    static_cast<OutgoingMessageQueue*>(context)->OnUserChanged();
}

void OutgoingMessageQueue::OnServiceChangedSignal(void* context, void* argument) {
    static_cast<OutgoingMessageQueue*>(context)->OnServiceChanged(
        static_cast<ServiceHandle*>(argument));
}

void OutgoingMessageQueue::OnOutgoingMessage(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    const counted_ptr<OutgoingMessage> entry(new OutgoingMessage(*this, message));
    // A message announced again starts afresh; the old entry is released.
    messages_[message] = entry;
    ServiceHandle* const service = entry->Service();
    if (service != nullptr && services_.find(service) == services_.end()) {
        services_[api::VX_RetainService(service)] =
            api::VX_SubscribeService(&OnServiceChangedSignal, service, this);
    }
    entry->Process();
}

void OutgoingMessageQueue::OnUserChanged() {
    std::map<Q::Message*, counted_ptr<OutgoingMessage>> dropped;
    dropped.swap(messages_);
}

void OutgoingMessageQueue::OnServiceChanged(ServiceHandle* service) {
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

void OutgoingMessageQueue::OnMessageChanged(void* context, void* argument) {
    auto* const self = static_cast<OutgoingMessage*>(context);
    // Only the entry on the queue sends; the handle keeps it alive while it does.
    const counted_ptr<OutgoingMessage> entry =
        self->Queue().Find(static_cast<Q::Message*>(argument));
    if (entry.get() == self) {
        entry->Process();
    }
}
