/*
 * Cuts one queued message into blocks and hands them to the pending requests, keeping count of how
 * far it has come. Process checks that the account is online and repeats SendBlock until that
 * reports something other than a sent block. Sending is driven by changes: new data, or the update
 * that Reset makes, comes back through MessageChanged into Process. A refused block leads through
 * Requeue to Reset, which starts the message over.
 */
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/RequestHost.h"
#include "support/logging/VxLog.h"

#include <algorithm>

namespace {

// A service that the service lists leave out counts as offline here.
[[nodiscard]] bool IsOffline(std::int32_t onlineStatus) {
    return onlineStatus == 0 || onlineStatus == api::kHiddenOnlineStatus;
}

} // namespace

// The message must not be null, since its target is read here; a message without a target gets a
// null account.
OutgoingMessageQueue::OutgoingMessage::OutgoingMessage(OutgoingMessageQueue& queue,
                                                       Q::Message* message)
    : queue_(queue), message_(api::VX_RetainMessage(message)),
      service_(message->target() != nullptr ? message->target()->service() : nullptr) {
    messageSubscription_ =
        api::ScopedSubscription::Message(message_, this, &OutgoingMessage::MessageChanged);
}

OutgoingMessageQueue::OutgoingMessage::~OutgoingMessage() {
    // Ends before the message is let go.
    messageSubscription_.reset();
    api::VX_ReleaseMessage(message_);
}

void OutgoingMessageQueue::OutgoingMessage::MessageChanged(Q::Message* message) {
    // Only the entry on the queue sends; the handle keeps it alive while it does.
    const counted_ptr<OutgoingMessage> entry = queue_.Find(message);
    // An entry that was replaced or removed can still hear changes while something holds it, and
    // must not send the message a second time.
    if (entry.get() == this) {
        entry->Process();
    }
}

OutgoingMessageQueue::SEND_BLOCK_RESULT OutgoingMessageQueue::OutgoingMessage::Process() {
    if (waitingForService_) {
        return kNothingSent;
    }
    VX_SERVICEDATA service;
    api::VX_GetServiceInfo(service_, &service);
    if (IsOffline(service.nOnlineStatus)) {
        VX_LOG(logging::kLogInfo, "Could not send message %p now.\nTarget service is offline.",
               static_cast<void*>(message_));
        return kNothingSent;
    }
    // Not paced: every block that can be cut goes out now, before any acknowledgement.
    SEND_BLOCK_RESULT result = kNothingSent;
    do {
        result = SendBlock();
    } while (result == kBlockSent && !waitingForService_);
    // kBlockSent does not leave this method: the loop goes on after it, and what is neither
    // waiting for data nor done counts as nothing sent.
    return result == kWaitingForData || result == kDone ? result : kNothingSent;
}

OutgoingMessageQueue::SEND_BLOCK_RESULT OutgoingMessageQueue::OutgoingMessage::SendBlock() {
    if (lastSent_) {
        return kDone;
    }
    const std::string& payload = message_->payload;
    const std::uint64_t payloadLength = payload.size();
    const bool complete = message_->isComplete;
    // A payload replaced by a shorter one has nothing more to send.
    const std::uint64_t remaining =
        payloadLength > bytesSent_ ? payloadLength - bytesSent_ : std::uint64_t{0};
    // Short blocks are held back while the message grows: of 700 bytes, 512 go out and 188 wait.
    // Once it is complete even zero remaining bytes pass, so that an empty block can still carry
    // "Last".
    if (remaining < kBlockSize && !complete) {
        return kWaitingForData;
    }
    const std::uint64_t length = std::min(remaining, kBlockSize);

    fwk::VexilonPacket packet("MESG");
    // The first block uses the correlation id as its own id. Later blocks get fresh ids and name
    // the first one through "Correlation-Id", which ties them together.
    packet.SetHeaderInt64("Mesg-Id", bytesSent_ == 0
                                         ? static_cast<std::uint64_t>(message_->correlationId)
                                         : api::VX_GetNextMessageId());
    // A block is never cut again by the connection.
    packet.chunkable = false;
    if (service_ != queue_.Host().MyService()) {
        return kNothingSent;
    }

    Q::Contactable* const target = message_->target();
    const bool toGroup = message_->targetIsGroup();
    packet.SetHeader("Content-Type", message_->type);
    packet.SetHeader("Mesg-Target", toGroup ? "1" : "0");
    if (toGroup || (target != nullptr && target->id != 0)) {
        packet.SetHeaderInt64("Target-Id",
                              static_cast<std::uint64_t>(target != nullptr ? target->id : 0));
    } else {
        const std::string name =
            target != nullptr ? static_cast<Q::Contact*>(target)->username : std::string();
        VX_LOG(logging::kLogWarning, "No ID for %s, sending by name.", name.c_str());
        packet.SetHeader("Name", name);
    }
    if (bytesSent_ == 0) {
        if (!message_->caption.empty()) {
            packet.SetHeader("Caption", message_->caption);
        }
    } else {
        packet.SetHeaderInt64("Correlation-Id",
                              static_cast<std::uint64_t>(message_->correlationId));
    }
    packet.body.assign(payload, static_cast<std::size_t>(bytesSent_),
                       static_cast<std::size_t>(length));
    // Counted before the hand-over: a refusal inside Send resets the count to 0, and adding the
    // length afterwards would skip the first bytes of the resend.
    bytesSent_ += length;
    if (complete) {
        // A complete message of 1200 bytes goes out as 512 with "Total-Length" 1200, 512 with
        // neither header, and 176 with "Last". One that fits into a single block carries "Last"
        // alone.
        if (bytesSent_ == payloadLength) {
            packet.SetHeader("Last", "1");
            lastSent_ = true;
        } else if (!totalLengthSent_) {
            packet.SetHeaderInt64("Total-Length", payloadLength);
            totalLengthSent_ = true;
        }
    }

    const counted_request request(new PendingRequest_Mesg(packet, queue_, message_));
    sending_ = true;
    queue_.Host().Pending().Send(request);
    sending_ = false;
    // The block was refused before Send returned and the message is already reset, so lastSent_ no
    // longer describes this block.
    if (waitingForService_) {
        return kNothingSent;
    }
    return lastSent_ ? kDone : kBlockSent;
}

void OutgoingMessageQueue::OutgoingMessage::Reset() {
    // The counters are cleared before the update below, because the update runs Process, which
    // reads them.
    bytesSent_ = 0;
    lastSent_ = false;
    totalLengthSent_ = false;
    VX_MESSAGEDATA record;
    record.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kAcked;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.out_cbAcked = 0;
    // The change runs Process again: the message goes out from byte 0 when it can.
    api::VX_UpdateMessage(message_, &record);
}

void OutgoingMessageQueue::OutgoingMessage::Requeue() {
    if (sending_) {
        // Has to be set before Reset, whose update reaches Process while Send is still on the call
        // stack.
        waitingForService_ = true;
    }
    Reset();
}
