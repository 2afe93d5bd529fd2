#pragma once

#include "core/api/Records.h"

#include <cstddef>
#include <cstdint>

namespace Q {
class Contactable;
class Message;
} // namespace Q

namespace api {

// A new message (its local time now) with one reference for the caller, filled from the
// record's masked fields.
[[nodiscard]] Q::Message* VX_CreateMessage(const VX_MESSAGEDATA* record);

// Copies the record's masked fields into the message, then notifies its change whatever
// the mask.
void VX_UpdateMessage(Q::Message* message, const VX_MESSAGEDATA* record);

// Appends a part of the payload (length 0 with last false does nothing); last marks the
// message complete. Notifies the change. A null message, or null bytes with a non-zero
// length, appends nothing.
void VX_AppendMessageData(Q::Message* message, const char* bytes, std::size_t length, bool last);

// Fills every field but uFlags; texts and payload point into the message. The size field
// goes into both in_cbTotalSize and out_cbAcked.
void VX_GetMessageInfo(const Q::Message* message, VX_MESSAGEDATA* record);

// 0 for null.
[[nodiscard]] long long VX_GetMessageCorrelationId(const Q::Message* message);

// The client-wide id counter: 1 first, then 2, ...; every Mesg-Id and request id is drawn
// here. A reset of the store does not restart it.
[[nodiscard]] std::uint64_t VX_GetNextMessageId();

// Emits "messages.new.outgoing" with the message.
void VX_NotifyOutgoingMessage(Q::Message* message);

// Creates the user's message to the target (a fresh correlation id, no sender) and announces
// it with "messages.new.outgoing", on which the outgoing queue sends it. The message goes to
// *out with its reference for the caller, or is released when out is null.
void VX_SendMessage(Q::Contactable* target, bool targetIsGroup, const char* type,
                    const char* payload, std::uint64_t length, bool complete, Q::Message** out);

// The conversation that a message belongs to, the one rule for the history, the
// conversation list and the chat window: a group message's group; a private message's target
// when the user wrote it (delivery type 0: written here; or received with the user as sender:
// written on another device, or read back from a history), else its sender. Read-backs and
// adverts belong to their conversation too: whether they are stored or listed is the
// caller's choice. Null when the message has none (or is null).
[[nodiscard]] Q::Contactable* partnerOf(const Q::Message* message);
[[nodiscard]] Q::Contactable* partnerOf(const VX_MESSAGEDATA& record);

// One reference more (returning the message) / less; null is ignored.
Q::Message* VX_RetainMessage(Q::Message* message);
void VX_ReleaseMessage(Q::Message* message);

} // namespace api
