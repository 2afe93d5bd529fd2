/*
 * Turns members of parsed JSON objects into Qt and integer values without ever failing: the
 * functions that take a key look the member up and pass it through a type check, so a missing key
 * and a wrong type end in the same default. integer() and integer32() both rest on asInteger(),
 * which settles how booleans, large unsigned values and fractions convert. boolean() reads the
 * number itself, because a fraction such as 0.5 must count as true although its integer value is
 * 0.
 */
#include "ui/common/JSONMembers.h"

#include <cmath>
#include <limits>

namespace ui::jsonmembers {

// Takes null so that the result of find() can be passed in directly, without a check at each call.
const json::JSONDictionary* asObject(const json::JSONValue* value) {
    return value != nullptr ? value->asDictionary() : nullptr;
}

const json::JSONArray* asArray(const json::JSONValue* value) {
    return value != nullptr ? value->asArray() : nullptr;
}

// The order of the tests matters: booleans first, then the two exact integer forms, and the double
// last. A double holds 53 significant bits, so 9007199254740993 read that way would come out as
// 9007199254740992.
std::optional<std::int64_t> asInteger(const json::JSONValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const bool* flag = value->asBool()) {
        return *flag ? 1 : 0;
    }
    if (const std::int64_t* number = value->asInteger()) {
        return *number;
    }
    // Reached by numbers that the signed form does not hold. 18446744073709551615 becomes -1 here,
    // while a real number of that size is saturated further down.
    if (const std::uint64_t* number = value->asUnsignedInteger()) {
        // Kept as its bits, so that a 32-bit read keeps the low bits of a large value.
        return static_cast<std::int64_t>(*number);
    }
    // NaN has to be sorted out before the range checks: it compares false with both limits and
    // would reach the cast, which is undefined for it.
    const std::optional<double> real = value->numberAsDouble();
    if (!real || std::isnan(*real)) {
        return std::nullopt;
    }
    // As a double this constant rounds up to 2^63, one more than the largest std::int64_t, so the
    // test has to be >= for 2^63 itself not to reach the cast. The next smaller double is
    // 9223372036854774784, which fits.
    constexpr double kLimit = 9223372036854775807.0;
    if (*real >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (*real <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(*real));
}

// The bytes are taken as UTF-8. A number or a boolean is not turned into text but gives the null
// string, as a missing member does.
QString text(const json::JSONDictionary& object, std::string_view key) {
    const json::JSONValue* value = object.find(key);
    const json::JSONString* string = value != nullptr ? value->asString() : nullptr;
    return string != nullptr ? QString::fromStdString(*string) : QString();
}

std::int64_t integer(const json::JSONDictionary& object, std::string_view key) {
    return asInteger(object.find(key)).value_or(0);
}

std::int32_t integer32(const json::JSONDictionary& object, std::string_view key) {
    // Goes through the unsigned type to cut off the upper half: 4294967295 gives -1 and 4294967296
    // gives 0. A real number too large for 64 bits was saturated before, so its low bits are all
    // ones and it gives -1 too.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(integer(object, key)));
}

bool boolean(const json::JSONDictionary& object, std::string_view key) {
    const json::JSONValue* value = object.find(key);
    if (value == nullptr) {
        return false;
    }
    if (const bool* flag = value->asBool()) {
        return *flag;
    }
    // Compared as a double and not through asInteger(), which would drop the fraction of 0.5 and
    // make it false.
    const std::optional<double> real = value->numberAsDouble();
    return real.has_value() && *real != 0.0;
}

// Inside the body the parameter hides the function's own name, so object.find() is a call on the
// dictionary.
const json::JSONDictionary* object(const json::JSONDictionary& object, std::string_view key) {
    return asObject(object.find(key));
}

} // namespace ui::jsonmembers
