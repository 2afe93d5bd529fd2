#include "core/quorvane/ConversationReader.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ContactLookup.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/TimeBlob.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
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
    const std::string_view sender = select_.ColumnText(kSender);
    received_ = !sender.empty();
    return MessageOfRow(sender);
}

Q::Message* ConversationReader::MessageOfRow(std::string_view sender) {
    VX_MESSAGEDATA data{};
    data.uFlags = VX_MESSAGEDATA::kComplete | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kServerTime |
                  VX_MESSAGEDATA::kLocalTime | VX_MESSAGEDATA::kDeliveryType;
    data.isComplete = true;
    const std::string type(select_.ColumnText(kType));
    data.szType = type.c_str();
    data.tvServerTime = DecodeTimeBlob(select_.ColumnBlob(kServerTime));
    data.tvLocalTime = DecodeTimeBlob(select_.ColumnBlob(kLocalTime));
    const std::span<const std::uint8_t> payload = select_.ColumnBlob(kData);
    // An empty payload stays unset: the record would take a null pointer for a text.
    if (!payload.empty()) {
        data.uFlags |= VX_MESSAGEDATA::kData;
        data.pData = reinterpret_cast<const char*>(payload.data());
        data.cbData = payload.size();
    }
    data.deliveryType = history_ ? kReadBack : kReceived;

    if (sender.empty()) {
        // The user's own message.
        if (history_) {
            data.hSource = FindMyContact(service_);
        } else {
            data.deliveryType = kOwnMessage;
        }
        data.hTarget = partner_;
        data.uFlags |= VX_MESSAGEDATA::kAcked;
        data.out_cbAcked = payload.size();
    } else {
        if (partner_->isGroup()) {
            data.hSource = FindContact(service_, senderId(sender));
            data.hTarget = partner_;
        } else {
            data.hSource = partner_;
        }
        data.uFlags |= VX_MESSAGEDATA::kTotalSize;
        data.in_cbTotalSize = payload.size();
    }
    if (data.hSource != nullptr) {
        data.uFlags |= VX_MESSAGEDATA::kSource;
    }
    if (data.hTarget != nullptr) {
        data.uFlags |= VX_MESSAGEDATA::kTarget;
    }
    return api::VX_CreateMessage(&data);
}
