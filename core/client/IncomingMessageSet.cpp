#include "core/client/IncomingMessageSet.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "support/logging/VxLog.h"

#include <algorithm>

namespace {

// A group the user has left; its messages are no longer announced.
constexpr int kGroupStateLeft = 2;

} // namespace

IncomingMessageSet::~IncomingMessageSet() {
    std::set<Q::Message*> members;
    members.swap(messages_);
    for (Q::Message* message : members) {
        message->release();
    }
}

void IncomingMessageSet::Add(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    if (messages_.insert(message).second) {
        message->retain();
    }
}

void IncomingMessageSet::AppendData(Q::Contact* source, std::int64_t correlationId,
                                    const char* data, std::uint32_t count, bool last) {
    const auto it = std::find_if(messages_.begin(), messages_.end(), [&](Q::Message* message) {
        return message->correlationId == correlationId && message->sender() == source;
    });
    if (it == messages_.end()) {
        return;
    }
    Q::Message* const message = *it;
    if (message->payload.size() + count > kMaxPayloadBytes) {
        VX_LOG(logging::kLogWarning, "Incoming message %lld grows beyond %zu bytes; failed.",
               static_cast<long long>(correlationId), kMaxPayloadBytes);
        Take(message);
        Fail(message);
        return;
    }
    if (!last) {
        // Observers of the change may end the session and let the member go meanwhile.
        const Q::Retained keep(message);
        api::VX_AppendMessageData(message, data, count, false);
        return;
    }
    // The last part: the member leaves first, so that nothing an observer or subscriber
    // does while it is completed and announced can fail or release it a second time.
    Take(message);
    api::VX_AppendMessageData(message, data, count, true);
    auto* const group =
        message->targetIsGroup() ? static_cast<Q::Group*>(message->target()) : nullptr;
    if (group == nullptr || group->state != kGroupStateLeft) {
        api::VX_EmitEvent("messages.new.complete", message);
    }
    message->release();
}

void IncomingMessageSet::FailAll() {
    while (!messages_.empty()) {
        Q::Message* const message = *messages_.begin();
        Take(message);
        Fail(message);
    }
}

void IncomingMessageSet::FailFrom(Q::Contact* source, Q::Contactable* target) {
    for (;;) {
        const auto it = std::find_if(messages_.begin(), messages_.end(), [&](Q::Message* message) {
            return message->sender() == source &&
                   (target == nullptr || message->target() == target);
        });
        if (it == messages_.end()) {
            return;
        }
        Q::Message* const message = *it;
        Take(message);
        Fail(message);
    }
}

void IncomingMessageSet::MarkFailed(Q::Message* message) {
    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kFailed;
    record.isFailed = true;
    api::VX_UpdateMessage(message, &record);
}

void IncomingMessageSet::Fail(Q::Message* message) {
    MarkFailed(message);
    message->release();
}
