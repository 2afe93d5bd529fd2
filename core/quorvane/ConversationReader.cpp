#include "core/quorvane/ConversationReader.h"

#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "core/quorvane/ContactLookup.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/TimeBlob.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace {

constexpr const char* kSelect =
    "SELECT sender, serverTime, localTime, type, data, discontinuity, rowid FROM `%s`";
constexpr const char* kNewestFirst = " ORDER BY rowid DESC";

enum Column { kSender, kServerTime, kLocalTime, kType, kData, kDiscontinuity, kRowId };

// Delivery types of messages made from rows.
constexpr std::int32_t kOwnMessage = 0;
constexpr std::int32_t kReceived = 1;
constexpr std::int32_t kReadBack = 3;

// The sender column of a received group message: the sender's id as unsigned decimal text.
std::int64_t senderId(std::string_view text) {
    std::uint64_t id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return static_cast<std::int64_t>(id);
}

// A time column as the message keeps it.
fwk::Time timeOfBlob(std::span<const std::uint8_t> blob) {
    const timeval value = DecodeTimeBlob(blob);
    fwk::Time time(0);
    time.Set(value.tv_sec, static_cast<std::int32_t>(value.tv_usec));
    return time;
}

} // namespace

ConversationReader::ConversationReader(Q::Contactable* partner)
    : partner_(partner), name_(ConversationName::ForPartner(partner)) {
    if (partner_ != nullptr) {
        partner_->retain();
        service_ = api::VX_RetainService(partner_->service());
    }
}

ConversationReader::~ConversationReader() {
    select_ = {};
    if (partner_ != nullptr) {
        partner_->release();
    }
    api::VX_ReleaseService(service_);
}

Q::Message* ConversationReader::Next(bool newestFirst) {
    if (!started_) {
        started_ = true;
        if (name_) {
            std::string text = name_->Substitute(kSelect);
            if (newestFirst) {
                text += kNewestFirst;
            }
            select_ = ConversationDatabase::Instance()->Connection().Prepare(text);
        }
    }
    // Once at the end, stay there: stepping a finished query would start it again.
    if (finished_ || select_.Step() != SQLITE_ROW) {
        finished_ = true;
        return nullptr;
    }
    // -1 is a session break, anything above a count of missed messages; a mark from a file
    // written before marks were clamped may lie outside them.
    discontinuity_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        select_.ColumnInt64(kDiscontinuity), -1, std::numeric_limits<std::int32_t>::max()));
    rowId_ = select_.ColumnInt64(kRowId);
    // Only a group's messages need the sender's text; the others only whether there is one.
    received_ = select_.ColumnTextLength(kSender) > 0;
    return MessageOfRow();
}

Q::Message* ConversationReader::MessageOfRow() {
    // Filled straight from the columns: a record in between would copy each text twice, and
    // nobody can be watching a message that is only being made.
    auto* const message = new Q::Message(timeOfBlob(select_.ColumnBlob(kLocalTime)));
    message->serverTime = timeOfBlob(select_.ColumnBlob(kServerTime));
    message->isComplete = true;
    message->type = select_.ColumnText(kType);
    const std::span<const std::uint8_t> payload = select_.ColumnBlob(kData);
    if (!payload.empty()) {
        message->payload.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
    }
    // Received: the expected total size; the user's own: the bytes acknowledged. Both are the
    // whole payload of a stored message.
    message->size = payload.size();
    message->deliveryType = history_ ? kReadBack : kReceived;

    Q::Contactable* source = nullptr;
    Q::Contactable* target = nullptr;
    if (!received_) {
        // The user's own message.
        if (history_) {
            source = FindMyContact(service_);
        } else {
            message->deliveryType = kOwnMessage;
        }
        target = partner_;
    } else if (partner_->isGroup()) {
        source = FindContact(service_, senderId(select_.ColumnText(kSender)));
        target = partner_;
    } else {
        source = partner_;
    }
    if (source != nullptr) {
        message->setSender(source);
    }
    if (target != nullptr) {
        message->setTarget(target);
    }
    return message;
}
