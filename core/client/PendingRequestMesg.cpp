/*
 * Settles one block of an outgoing chat message once its answer is in. OnResponse sorts the code
 * three ways: 100 hands the message back to the queue, 4 goes to Acknowledge, which adds the
 * block's bytes to the message's count, and other codes go to Fail, which marks the message failed
 * and may post a local notice through AnnounceRefusal. Blocks of one message share the message
 * object, so an answer builds on what earlier answers left in it.
 */
#include "core/api/ApiMessages.h"
#include "core/api/ApiStore.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Events.h"
#include "core/api/Message.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/OutgoingMessageQueue.h"
#include "support/logging/VxLog.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr long long kCodeAccepted = 4;
constexpr long long kCodePrivateRefused = 13;
// Must equal the code PendingRequests answers with when the connection is down or the table is
// cleared.
constexpr long long kCodeNotSent = 100;
constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

} // namespace

// Holds its own reference to the message until the destructor. The queue is not owned: queue_ may
// be used only while queueAlive_ still holds.
OutgoingMessageQueue::PendingRequest_Mesg::PendingRequest_Mesg(fwk::VexilonPacket& packet,
                                                               OutgoingMessageQueue& queue,
                                                               Q::Message* message)
    : PendingRequest(packet), queue_(queue), queueAlive_(queue.Weak()),
      message_(api::VX_RetainMessage(message)) {}

OutgoingMessageQueue::PendingRequest_Mesg::~PendingRequest_Mesg() {
    api::VX_ReleaseMessage(message_);
}

// Returns true on every path, because a block gets one answer and must not go back into the table.
bool OutgoingMessageQueue::PendingRequest_Mesg::OnResponse(long long code, const char* text) {
    // The queue can be gone before a late answer arrives; queue_ would then dangle.
    if (!queueAlive_) {
        return true;
    }
    // Not a failure: the message waits for another try. This can run inside PendingRequests::Send
    // itself when the connection is down.
    if (code == kCodeNotSent) {
        queue_.Requeue(message_);
    } else if (code == kCodeAccepted) {
        Acknowledge(text);
    } else {
        Fail(code);
    }
    return true;
}

void OutgoingMessageQueue::PendingRequest_Mesg::Acknowledge(const char* text) {
    VX_LOG(logging::kLogVerbose, "Block %lld of message %lld was delivered.", MesgId(),
           message_->correlationId);
    // A block written enciphered in place carries its IV in front of the payload.
    const std::uint64_t bodyLength = Packet().body.size();
    const std::int32_t iv = Packet().GetHeaderInt("IV");
    const std::uint64_t ivLength = iv > 0 ? static_cast<std::uint64_t>(iv) : 0;
    // A body of 1032 bytes with an IV of 8 counts as 1024. An IV as long as the body or longer
    // counts as 0, where a plain subtraction would wrap.
    const std::uint64_t blockLength = bodyLength > ivLength ? bodyLength - ivLength : 0;

    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kAcked;
    // The field takes the new total, not the step: 2048 bytes acknowledged before plus a block of
    // 1024 gives 3072.
    record.out_cbAcked = message_->size + blockLength;
    // The first acknowledgement with a readable time sets it; later blocks leave it alone.
    if (message_->serverTime.Seconds() == 0 && text != nullptr) {
        // Microseconds since the epoch, in decimal.
        const std::string_view digits(text);
        std::uint64_t microseconds = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), microseconds);
        // Empty, non-numeric or overflowing text leaves the time unset, yet the bytes still count.
        // "1700000000123456" becomes 1700000000 s and 123456 us.
        if (error == std::errc() && end != digits.data()) {
            record.uFlags |= VX_MESSAGEDATA::kServerTime;
            record.tvServerTime.tv_sec = static_cast<time_t>(microseconds / kMicrosecondsPerSecond);
            record.tvServerTime.tv_usec =
                static_cast<suseconds_t>(microseconds % kMicrosecondsPerSecond);
        }
    }
    // One update: observers see the count and the time change together.
    api::VX_UpdateMessage(message_, &record);
    // A message still being written can have all its present bytes acknowledged, so the size match
    // alone is not enough to drop it.
    if (message_->isComplete && message_->size == message_->payload.size()) {
        queue_.Remove(message_);
    }
}

void OutgoingMessageQueue::PendingRequest_Mesg::Fail(long long code) {
    VX_LOG(logging::kLogWarning, "Message send failed with code: %lld", code);
    // Several blocks of one message may be refused; the first refusal is reported and the rest
    // stop here, so the notice appears once.
    if (message_->isFailed) {
        return;
    }
    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kFailed;
    record.isFailed = true;
    api::VX_UpdateMessage(message_, &record);
    if (code == kCodePrivateRefused && !message_->targetIsGroup() && !message_->payload.empty()) {
        AnnounceRefusal();
    }
}

void OutgoingMessageQueue::PendingRequest_Mesg::AnnounceRefusal() const {
    Q::Contactable* const target = message_->target();
    ServiceHandle* const service = target != nullptr ? target->service() : nullptr;
    Q::Contactable* const me = api::call<api::commands::GetMyHandle>(service);
    const char* const notice =
        api::VX_LocalizedString("not allowed to send private messages to this person");
    const std::uint64_t length = std::strlen(notice);

    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kSource |
                    VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kComplete |
                    VX_MESSAGEDATA::kDeliveryType | VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kAcked;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    // The ends are swapped: the notice appears as a message from the refusing contact to the user,
    // and so lands in their conversation.
    record.hSource = target;
    record.hTarget = me;
    record.szType = "quorvane/x-event";
    record.isComplete = true;
    record.deliveryType = 1;
    record.pData = notice;
    record.cbData = length;
    // The whole text is there from the start, so it is counted in full at creation.
    record.out_cbAcked = length;
    Q::Message* const message = api::VX_CreateMessage(&record);
    api::emitEvent<api::events::MessagesNew>(message);
    // Looked at after MessagesNew has gone out, so a message already read by then adds nothing to
    // the unread count.
    if (!message->isRead) {
        api::VX_AddUnreadMessage(message);
    }
    api::emitEvent<api::events::MessagesNewComplete>(message);
    api::VX_ReleaseMessage(message);
}
