#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace Q {
class Contact;
class Group;
} // namespace Q

// The readers of the provisioning interface's JSON. They keep the type rules of the JSON
// library the service was written against, stated here once:
//  - an integer is a number written without fraction or exponent that fits 32 signed bits;
//  - a real is a number written with a fraction or exponent, or an integer too large for
//    32 bits;
//  - numeric means any number or a boolean;
//  - null passes as an object (and as an array) where a reader asks for one.
namespace ProvIF {

[[nodiscard]] bool IsJsonInteger(const Json::Value& value);
[[nodiscard]] bool IsJsonReal(const Json::Value& value);
[[nodiscard]] bool IsJsonNumeric(const Json::Value& value);
[[nodiscard]] bool IsJsonObjectOrNull(const Json::Value& value);
[[nodiscard]] bool IsJsonArrayOrNull(const Json::Value& value);

// A numeric value read as a double and taken as a signed 64-bit integer (fraction cut); an
// integer of the signed 64-bit range that the double rounds up to 2^63 gives 2^63 - 1.
// std::nullopt for a value that is not numeric or lies outside the signed 64-bit range,
// which no conversion could represent.
[[nodiscard]] std::optional<std::int64_t> NumericAsInt64(const Json::Value& value);

// What a group reply says that Q::Group itself does not keep. The language and the password
// flag are also written into the group (its attribute 5 and attribute 12).
struct GroupDetails {
    std::int32_t language = 0;
    bool hidden = false;
    bool password = false;
    bool locked = false;
    std::int32_t entryLevel = 0;
};

// Finds the contact of an id in the session, making it when absent.
using ContactSource = std::function<Q::Contact*(long long id)>;

// Fills the group (or, when group is null, a new one with one reference for the caller)
// from a group item; null when the item has no numeric "id". details, when given, receives
// what the group does not keep.
Q::Group* ParseGroupJson(const Json::Value& json, Q::Group* group, GroupDetails* details = nullptr);

// Updates the session's contact of the item's integer "id" (made when absent); returns it
// without a reference of its own, or null. Without a source the protocol client's contact
// map is used.
Q::Contact* ParseContactJson(const Json::Value& json, const ContactSource& source = {});

// True for an error item ({"name":"error","value":{"code":...}}), whose code is stored.
bool ParseErrorCodeJson(const Json::Value& json, std::uint32_t* code);

} // namespace ProvIF
