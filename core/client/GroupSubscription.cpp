/*
 * Builds the two subscription queries and turns their replies into result fields and, for the info
 * query, into the group's own subscription record. A reply resets the success flag, is parsed,
 * then sorted by the answer's name, and is reported last through the plain function pointer. The
 * group is written and its change announced before that call, so the callback already finds the
 * new values there.
 */
#include "core/client/GroupSubscription.h"

#include "core/api/Group.h"

#include <optional>
#include <string_view>

namespace GroupSubscription {

namespace {

// The parts are joined without URL encoding, which suits the fixed dotted action names and decimal
// ids used here; id 42 ends the text with "&group_id=42".
std::string QueryFor(const char* action, std::int64_t groupId) {
    return std::string("format=json&action=") + action + "&group_id=" + std::to_string(groupId);
}

// A subscription value: text as atoi (atol for wide values) reads it, or an integral number.
// Missing, or of another type: nothing, and the group keeps what it had.
template <typename T>
std::optional<T> Number(const Json::Value& value, std::string_view name) {
    const Json::Value* member = json::Member(value, name);
    if (member == nullptr) {
        return std::nullopt;
    }
    if (member->type() == Json::stringValue) {
        // The width of T picks the reader at compile time: std::int64_t (8 bytes against 4) takes
        // the wide one, std::int32_t the narrow one.
        if constexpr (sizeof(T) > sizeof(std::int32_t)) {
            return WebApiRequest::LeadingInteger(member->asString());
        } else {
            return WebApiRequest::LeadingInt32(member->asString());
        }
    }
    if (member->type() == Json::intValue || member->type() == Json::uintValue ||
        member->type() == Json::realValue) {
        if constexpr (sizeof(T) > sizeof(std::int32_t)) {
            return json::AsInt64(*member);
        } else {
            return json::AsInt(*member);
        }
    }
    return std::nullopt;
}

} // namespace

// A null group is accepted: the query then asks for id 0, and OnURL skips the answer but still
// runs the callback.
InfoRequest::InfoRequest(Q::Group* group) : group_(group) {
    if (group_ != nullptr) {
        group_->retain();
    }
    WriteQuery("api", QueryFor("quorvane.client.user.group.loadsubscription",
                               group_ != nullptr ? group_->id : 0));
}

InfoRequest::~InfoRequest() {
    if (group_ != nullptr) {
        group_->release();
    }
}

void InfoRequest::OnURL(fwk::VexilonPacket& reply) {
    succeeded = false;
    const json::ApiReply answer = ReadReply(reply);
    if (answer.wellFormed && group_ != nullptr) {
        Q::GroupSubscriptionInfo& subscription = group_->subscription;
        if (answer.name == "subscription") {
            succeeded = true;
            // Fields are taken one by one, so a reply holding just "credits" 5 changes the credits
            // and leaves days, expiry and product as they were.
            if (const auto days = Number<std::int32_t>(answer.value, "days")) {
                subscription.days = *days;
            }
            if (const auto credits = Number<std::int32_t>(answer.value, "credits")) {
                subscription.credits = *credits;
            }
            if (const auto expires = Number<std::int64_t>(answer.value, "expire_time")) {
                subscription.expireTime = *expires;
            }
            if (const auto product = Number<std::int32_t>(answer.value, "product_id")) {
                subscription.productId = *product;
            }
        } else if (answer.name == "error") {
            // The product stays: it names what the group offers, not what the user holds.
            subscription.days = 0;
            subscription.credits = 0;
            subscription.expireTime = 0;
            ReadError(answer, errorMessage, errorCode);
        }
        // Runs after the writes, so listeners read the final values. It also runs for a
        // well-formed answer of some other name, which wrote nothing.
        group_->notifyChanged();
    }
    if (function != nullptr) {
        function(context, this);
    }
}

// The group is left alone and no change is announced, so views keep the last known subscription.
void InfoRequest::OnFailed(int /*code*/) {
    if (function != nullptr) {
        function(context, this);
    }
}

SubscribeRequest::SubscribeRequest(std::int64_t groupId) {
    WriteQuery("api", QueryFor("quorvane.client.user.group.subscribe", groupId));
}

// Success is recorded in the request alone; the group's own record is written by InfoRequest.
void SubscribeRequest::OnURL(fwk::VexilonPacket& reply) {
    succeeded = false;
    const json::ApiReply answer = ReadReply(reply);
    if (answer.wellFormed) {
        if (answer.name == "success") {
            succeeded = true;
        } else if (answer.name == "error") {
            ReadError(answer, errorMessage, errorCode);
        }
    }
    if (function != nullptr) {
        function(context, this);
    }
}

void SubscribeRequest::OnFailed(int /*code*/) {
    if (function != nullptr) {
        function(context, this);
    }
}

} // namespace GroupSubscription
