/*
 * Turns JSON items from the provisioning interface into fields of groups and contacts, and
 * recognises error items. Type tests come first: small helpers return a member only when it has
 * the wanted JSON type, so a missing or mistyped member usually leaves the target field as it was.
 * Numbers that may be written in several ways go through NumericAsInt64, which guards the
 * conversion from double. Both item readers settle the id before they change anything, then update
 * the object in place, so one object can be refreshed by several replies.
 */
#include "core/client/ProvIFJson.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/client/VexilonClient.h"
#include "support/json/JsonReply.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace ProvIF {

namespace {

constexpr double kInt64Bound = 9223372036854775808.0; // 2^63

using json::Member;

// The stored type is tested rather than isInt(), because the library's isInt() also accepts a real
// with a whole value, such as 5.0. Either integer type may hold a parsed number, so both are
// checked; the unsigned branch compares as unsigned to avoid a sign conversion.
bool FitsInt32(const Json::Value& value) {
    if (value.type() == Json::intValue) {
        const Json::LargestInt number = value.asLargestInt();
        return number >= std::numeric_limits<std::int32_t>::min() &&
               number <= std::numeric_limits<std::int32_t>::max();
    }
    if (value.type() == Json::uintValue) {
        return value.asLargestUInt() <=
               static_cast<Json::LargestUInt>(std::numeric_limits<std::int32_t>::max());
    }
    return false;
}

// Call this only after IsJsonInteger has accepted the value; the cast then loses nothing.
std::int32_t AsInt32(const Json::Value& value) {
    return static_cast<std::int32_t>(value.asLargestInt());
}

// A numeric value taken as 32 bits, the way the service's numbers are stored; values that do
// not fit wrap as the conversion to 64 bits and then to 32 bits would.
std::optional<std::int32_t> NumericAsInt32(const Json::Value& value) {
    const std::optional<std::int64_t> wide = NumericAsInt64(value);
    if (!wide) {
        return std::nullopt;
    }
    // Going through unsigned keeps the low 32 bits: 4294967297 gives 1, and 4294967295 gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*wide));
}

// This helper and the two below return null both for a missing member and for one of another type,
// so callers need one test before they read the value.
const Json::Value* StringMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = Member(object, name);
    return member != nullptr && member->isString() ? member : nullptr;
}

const Json::Value* IntegerMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = Member(object, name);
    return member != nullptr && IsJsonInteger(*member) ? member : nullptr;
}

const Json::Value* BoolMember(const Json::Value& object, std::string_view name) {
    const Json::Value* member = Member(object, name);
    return member != nullptr && member->isBool() ? member : nullptr;
}

Q::Contact* ClientContact(long long id) {
    return VexilonClient::Instance()->GetContact(id, true);
}

} // namespace

bool IsJsonInteger(const Json::Value& value) {
    return FitsInt32(value);
}

// Decides by size as well as by type: 1.5 and 3000000000 are real, 7 is not. Together with
// IsJsonInteger it splits the numbers in two, with no number in both groups.
bool IsJsonReal(const Json::Value& value) {
    if (value.type() == Json::realValue) {
        return true;
    }
    return (value.type() == Json::intValue || value.type() == Json::uintValue) && !FitsInt32(value);
}

bool IsJsonNumeric(const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        return true;
    default:
        return false;
    }
}

bool IsJsonObjectOrNull(const Json::Value& value) {
    return value.isObject() || value.isNull();
}

bool IsJsonArrayOrNull(const Json::Value& value) {
    return value.isArray() || value.isNull();
}

std::optional<std::int64_t> NumericAsInt64(const Json::Value& value) {
    if (!IsJsonNumeric(value)) {
        return std::nullopt;
    }
    // Integers pass through a double too, so those beyond 2^53 may lose their low digits:
    // 9007199254740993 becomes 9007199254740992. A boolean counts as 1 or 0.
    const double number = value.isBool() ? (value.asBool() ? 1.0 : 0.0) : value.asDouble();
    // The largest 64-bit integers round up to 2^63 as doubles; they stay the largest one.
    const bool signed64 = value.type() == Json::intValue ||
                          (value.type() == Json::uintValue &&
                           value.asLargestUInt() <= static_cast<Json::LargestUInt>(
                                                        std::numeric_limits<std::int64_t>::max()));
    // Without this step 9223372036854775807 would become 2^63 as a double and be turned away by
    // the range test below. An unsigned 9223372036854775808 is not in the signed range, so it
    // skips this step and gives no value.
    if (signed64 && number >= kInt64Bound) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Converting a double outside the target's range is undefined; such an id names nothing.
    // -2^63 itself is in range.
    if (!(number >= -kInt64Bound && number < kInt64Bound)) {
        // The range test is written in negated form so that a NaN, which fails both comparisons,
        // ends here as well.
        return std::nullopt;
    }
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(number);
}

// A bad id returns before a group is made or details is touched, so that failure leaves nothing to
// release or undo. When a group is passed in, the same pointer comes back and no reference is
// added for the caller here.
Q::Group* ParseGroupJson(const Json::Value& json, Q::Group* group, GroupDetails* details) {
    const Json::Value* idValue = Member(json, "id");
    if (idValue == nullptr || !IsJsonNumeric(*idValue)) {
        return nullptr;
    }
    const std::optional<std::int64_t> id = NumericAsInt64(*idValue);
    if (!id) {
        return nullptr;
    }
    GroupDetails local;
    GroupDetails& out = details != nullptr ? *details : local;
    // A details record reused from an earlier item must not keep old answers, so members missing
    // from this item read as zero or false.
    out = GroupDetails{};
    if (group == nullptr) {
        const VX_GROUPDATA empty{};
        group = api::VX_CreateGroup(&empty);
        if (group == nullptr) {
            return nullptr;
        }
    }
    // The handle fetched here is released here, but only after setService has used it.
    ServiceHandle* const service = api::VX_GetMyService();
    group->setService(service);
    api::VX_ReleaseService(service);
    group->id = *id;

    if (const Json::Value* text = StringMember(json, "description")) {
        group->description = text->asString();
    }
    if (const Json::Value* discoverable = BoolMember(json, "discoverability")) {
        // The reply states the opposite sense: "discoverability" false makes the group hidden.
        // Without the member, hidden stays false from the reset above.
        out.hidden = !discoverable->asBool();
    }
    if (const Json::Value* icon = Member(json, "icon")) {
        if (const std::optional<std::int32_t> avatar = NumericAsInt32(*icon)) {
            group->avatarId = *avatar;
        }
    }
    if (const Json::Value* language = Member(json, "language")) {
        if (const std::optional<std::int32_t> value = NumericAsInt32(*language)) {
            out.language = *value;
            group->attribute5 = *value;
        }
    }
    const Json::Value* lat = Member(json, "lat");
    const Json::Value* lon = Member(json, "lon");
    // Both coordinates must be present and real, so half a position is never stored. A coordinate
    // written as a whole number, such as 52, is an integer under these rules and leaves the stored
    // position alone.
    if (lat != nullptr && lon != nullptr && IsJsonReal(*lat) && IsJsonReal(*lon)) {
        group->attribute9 = static_cast<float>(lat->asDouble());
        group->attribute10 = static_cast<float>(lon->asDouble());
    }
    if (const Json::Value* text = StringMember(json, "long_description")) {
        group->attribute1 = text->asString();
    }
    if (const Json::Value* text = StringMember(json, "name")) {
        group->name = text->asString();
    }
    if (const Json::Value* count = IntegerMember(json, "num_subscribers")) {
        group->setReportedMemberCount(static_cast<unsigned>(AsInt32(*count)));
    }
    // Unlike most members, a missing or non-boolean "pswd" is taken as false and written, so
    // refreshing a group can clear a password flag set earlier.
    const Json::Value* password = BoolMember(json, "pswd");
    out.password = password != nullptr && password->asBool();
    group->attribute12 = out.password;
    if (const Json::Value* premium = Member(json, "premium")) {
        if (premium->isBool()) {
            group->attribute11 = premium->asBool() ? 1U : 0U;
        } else if (premium->type() == Json::intValue || premium->type() == Json::uintValue) {
            group->attribute11 = static_cast<unsigned>(premium->asLargestUInt() & 3U);
        }
    }
    if (const Json::Value* adult = Member(json, "adult")) {
        // The value is a set of bits: 1 sets only the first flag, 2 only the second, 3 both. A
        // boolean true is read as 1.
        if (const std::optional<std::int64_t> bits = NumericAsInt64(*adult)) {
            group->attribute13Bit0 = (*bits & 1) != 0; // mature
            group->attribute13Bit1 = (*bits & 2) != 0; // adult
        }
    }
    if (const Json::Value* categories = Member(json, "categories")) {
        if (IsJsonArrayOrNull(*categories)) {
            // The new list replaces the old one instead of adding to it. A null value has size 0
            // and so empties the categories, while a value of another type keeps them.
            group->categories.clear();
            // The service's own reader walks the list with a 16-bit index.
            const Json::ArrayIndex count = std::min<Json::ArrayIndex>(
                categories->size(), std::numeric_limits<std::uint16_t>::max());
            for (Json::ArrayIndex i = 0; i < count; ++i) {
                const Json::Value& element = (*categories)[i];
                // Zero and anything that is not a 32-bit integer are dropped: [3, 0, "x", 7]
                // stores 3 and 7. Dropped elements still count toward the limit above.
                if (IsJsonInteger(element) && AsInt32(element) != 0) {
                    group->categories.push_back(AsInt32(element));
                }
            }
        }
    }
    out.entryLevel = 0;
    if (const Json::Value* level = IntegerMember(json, "entry_level")) {
        out.entryLevel = AsInt32(*level);
    }
    if (const Json::Value* locked = BoolMember(json, "locked")) {
        out.locked = locked->asBool();
    }
    return group;
}

// The id rule is stricter than for groups: a boolean, a real or a number beyond 32 bits is refused
// here. The contact is looked up only after that check, so a malformed item does not create one.
// Its fields are then changed directly in the shared object.
Q::Contact* ParseContactJson(const Json::Value& json, const ContactSource& source) {
    if (!IsJsonObjectOrNull(json)) {
        return nullptr;
    }
    const Json::Value* idValue = IntegerMember(json, "id");
    if (idValue == nullptr) {
        return nullptr;
    }
    const auto id = static_cast<long long>(AsInt32(*idValue));
    Q::Contact* const contact = source ? source(id) : ClientContact(id);
    if (contact == nullptr) {
        return nullptr;
    }
    if (const Json::Value* text = StringMember(json, "nickname")) {
        contact->nickname = text->asString();
    }
    if (const Json::Value* text = StringMember(json, "status")) {
        contact->statusMessage = text->asString();
    }
    if (const Json::Value* icon = IntegerMember(json, "icon")) {
        contact->avatarId = AsInt32(*icon);
    }
    const Json::Value* lat = Member(json, "lat");
    const Json::Value* lon = Member(json, "lon");
    if (lat != nullptr && lon != nullptr && IsJsonReal(*lat) && IsJsonReal(*lon)) {
        // A contact may have no user data yet. The new map is handed to the contact, the local
        // reference is released, and the pointer is read back from the contact, which is the
        // holder from then on.
        DataMapHandle* userData = contact->userData();
        if (userData == nullptr) {
            DataMapHandle* const made = DataMap_Create();
            contact->setUserData(made);
            DataMap_Release(made);
            userData = contact->userData();
        }
        VX_LOCATIONDATA location{};
        // The flags mark the two fields that are filled in below.
        location.uFlags = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;
        location.latitude = static_cast<float>(lat->asDouble());
        location.longitude = static_cast<float>(lon->asDouble());
        api::VX_SetLocationInDataMap(userData, &location, false);
    }
    if (const Json::Value* rep = Member(json, "rep")) {
        // The string form can carry values beyond 32 bits: "5000000000" is read in full, while the
        // bare number 5000000000 is not an integer here and changes nothing. Text that does not
        // start with a number gives 0.
        if (rep->isString()) {
            const std::string text = rep->asString();
            contact->reputation = std::strtoull(text.c_str(), nullptr, 10);
        } else if (IsJsonInteger(*rep)) {
            contact->reputation =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(AsInt32(*rep)));
        }
    }
    if (const Json::Value* privileges = IntegerMember(json, "privileges")) {
        contact->privileges = AsInt32(*privileges);
    }
    return contact;
}

// Checks the item step by step and writes the code only when it is going to return true. The
// caller may pass null to ask merely whether the item is an error.
bool ParseErrorCodeJson(const Json::Value& json, std::uint32_t* code) {
    if (!IsJsonObjectOrNull(json)) {
        return false;
    }
    const Json::Value* name = Member(json, "name");
    if (name == nullptr) {
        return false;
    }
    if (!name->isString() || name->asString() != "error") {
        return false;
    }
    const Json::Value* value = Member(json, "value");
    if (value == nullptr || value->isNull()) {
        return false;
    }
    const Json::Value* codeValue = Member(*value, "code");
    if (codeValue == nullptr) {
        return false;
    }
    if (code != nullptr) {
        const std::optional<std::int64_t> number = NumericAsInt64(*codeValue);
        *code = number ? static_cast<std::uint32_t>(*number) : 0U;
    }
    return true;
}

} // namespace ProvIF
