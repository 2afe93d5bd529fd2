#include "core/api/ApiMessages.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Data.h"
#include "core/api/Events.h"
#include "core/api/Message.h"

#include <algorithm>

namespace api {

namespace {

using Record = VX_MESSAGEDATA;

// A peer announces the total size of a message that arrives in parts before the parts
// come. Room is reserved ahead for at most this much (or for what has actually arrived):
// a false total must not make us reserve memory the data never fills.
constexpr std::uint64_t kMaxReserveAhead = std::uint64_t{4} << 10;

const char* textOf(const char* text) {
    return text != nullptr ? text : "";
}

fwk::Time timeOf(const timeval& value) {
    fwk::Time time(0);
    time.Set(value.tv_sec, static_cast<std::int32_t>(value.tv_usec));
    return time;
}

timeval timevalOf(const fwk::Time& time) {
    timeval value{};
    value.tv_sec = time.Seconds();
    value.tv_usec = time.Microseconds();
    return value;
}

} // namespace

Q::Message* VX_CreateMessage(const VX_MESSAGEDATA* record) {
    // A message read back from the history or received from the server has its local time
    // already: reading the clock for it would be thrown away.
    auto* message = record != nullptr && (record->uFlags & Record::kLocalTime) != 0
                        ? new Q::Message(timeOf(record->tvLocalTime))
                        : new Q::Message();
    VX_UpdateMessage(message, record);
    return message;
}

void VX_UpdateMessage(Q::Message* message, const VX_MESSAGEDATA* record) {
    if (message == nullptr) {
        return;
    }
    if (record != nullptr) {
        const Record& r = *record;
        const auto has = [mask = r.uFlags](std::uint32_t bit) { return (mask & bit) != 0; };
        if (has(Record::kCorrelationId)) {
            message->correlationId = r.correlationId;
        }
        if (has(Record::kSource)) {
            message->setSender(r.hSource);
        }
        if (has(Record::kTarget)) {
            message->setTarget(r.hTarget);
        }
        if (has(Record::kRead)) {
            message->isRead = r.isRead;
        }
        if (has(Record::kType)) {
            message->type = textOf(r.szType);
        }
        if (has(Record::kAdvertURL)) {
            message->advertUrl = textOf(r.szAdvertURL);
        }
        if (has(Record::kAdvertUID)) {
            message->advertUid = textOf(r.szAdvertUID);
        }
        if (has(Record::kCaption)) {
            message->caption = textOf(r.szCaption);
        }
        if (has(Record::kData)) {
            // A length of 0 means a text; a null pointer is the empty payload either way.
            if (r.pData == nullptr) {
                message->payload.clear();
            } else if (r.cbData == 0) {
                message->payload.assign(r.pData);
            } else {
                message->payload.assign(r.pData, r.cbData);
            }
        }
        if (has(Record::kDeliveryType)) {
            message->deliveryType = r.deliveryType;
        }
        if (has(Record::kTotalSize)) {
            message->size = r.in_cbTotalSize;
        }
        if (has(Record::kAcked)) {
            message->size = r.out_cbAcked;
        }
        if (has(Record::kLocalTime)) {
            message->localTime = timeOf(r.tvLocalTime);
        }
        if (has(Record::kServerTime)) {
            message->serverTime = timeOf(r.tvServerTime);
        }
        if (has(Record::kComplete)) {
            message->isComplete = r.isComplete;
        }
        if (has(Record::kFailed)) {
            message->isFailed = r.isFailed;
        }
    }
    message->notifyChanged();
}

void VX_AppendMessageData(Q::Message* message, const char* bytes, std::size_t length, bool last) {
    if (message == nullptr || (length == 0 && !last)) {
        return;
    }
    if (length > 0 && bytes != nullptr) {
        std::string& payload = message->payload;
        const std::uint64_t needed = std::uint64_t{payload.size()} + length;
        if (message->deliveryType != 0 && payload.capacity() < message->size) {
            // Room for the announced total, but never far beyond what has arrived.
            const std::uint64_t room = std::min(message->size, std::max(needed, kMaxReserveAhead));
            payload.reserve(static_cast<std::size_t>(room));
        }
        payload.append(bytes, length);
    }
    if (last) {
        message->isComplete = true;
    }
    message->notifyChanged();
}

void VX_GetMessageInfo(const Q::Message* message, VX_MESSAGEDATA* record) {
    if (message == nullptr || record == nullptr) {
        return;
    }
    Record& r = *record;
    r.correlationId = message->correlationId;
    r.hSource = message->sender();
    r.hTarget = message->target();
    r.targetIsGroup = message->targetIsGroup();
    r.isComplete = message->isComplete;
    r.isFailed = message->isFailed;
    r.isRead = message->isRead;
    r.pData = message->payload.data();
    r.cbData = message->payload.size();
    r.deliveryType = message->deliveryType;
    r.szType = message->type.c_str();
    r.szAdvertUID = message->advertUid.c_str();
    r.szAdvertURL = message->advertUrl.c_str();
    r.szCaption = message->caption.c_str();
    r.tvServerTime = timevalOf(message->serverTime);
    r.tvLocalTime = timevalOf(message->localTime);
    r.in_cbTotalSize = message->size;
    r.out_cbAcked = message->size;
}

long long VX_GetMessageCorrelationId(const Q::Message* message) {
    return message != nullptr ? message->correlationId : 0;
}

std::uint64_t VX_GetNextMessageId() {
    return vexilon::Data::Instance()->NextMessageId();
}

void VX_NotifyOutgoingMessage(Q::Message* message) {
    api::emitEvent<api::events::MessagesNewOutgoing>(message);
}

void VX_SendMessage(Q::Contactable* target, bool targetIsGroup, const char* type,
                    const char* payload, std::uint64_t length, bool complete, Q::Message** out) {
    // Correlation id, source, target, the unused 0x8, type and complete; the payload too
    // when there is one.
    constexpr std::uint32_t kWithoutPayload = 0x5F;
    constexpr std::uint32_t kWithPayload = 0x7F;
    VX_MESSAGEDATA record;
    record.uFlags = length > 0 ? kWithPayload : kWithoutPayload;
    record.correlationId = static_cast<std::int64_t>(VX_GetNextMessageId());
    record.hSource = nullptr;
    record.hTarget = target;
    record.targetIsGroup = targetIsGroup;
    record.szType = type;
    record.pData = payload;
    record.cbData = length;
    record.isComplete = complete;
    Q::Message* const message = VX_CreateMessage(&record);
    VX_NotifyOutgoingMessage(message);
    if (out != nullptr) {
        *out = message;
    } else {
        message->release();
    }
}

Q::Contactable* partnerOf(const Q::Message* message) {
    if (message == nullptr) {
        return nullptr;
    }
    VX_MESSAGEDATA record{};
    VX_GetMessageInfo(message, &record);
    return partnerOf(record);
}

Q::Contactable* partnerOf(const VX_MESSAGEDATA& record) {
    if (record.targetIsGroup || record.deliveryType == 0) {
        return record.hTarget;
    }
    // The user's own message that reached us as received: written on another device, or
    // given back by a history. It belongs with its target, never with the user.
    Q::Contactable* const sender = record.hSource;
    if (sender != nullptr && record.hTarget != nullptr &&
        static_cast<const Q::Contactable*>(MyContactOf(sender->service())) == sender) {
        return record.hTarget;
    }
    return sender;
}

Q::Message* VX_RetainMessage(Q::Message* message) {
    if (message != nullptr) {
        message->retain();
    }
    return message;
}

void VX_ReleaseMessage(Q::Message* message) {
    if (message != nullptr) {
        message->release();
    }
}

} // namespace api
