/*
 * Turns JSON text into a Json::Value tree and reads values out of it without letting an unexpected
 * shape stop the caller. Parse builds the tree, Member and Element step into it and give nullptr
 * where there is nothing to step to, and the As functions convert one value or give nothing. The
 * Get functions join the two steps and hand back a fallback, or nullptr, when either fails.
 * Integer reads share one path: ToIntegral finds sign and magnitude, then ToRange fits them to the
 * wanted type. Returned pointers lead into the tree passed in, so that tree must outlive them and
 * stay unchanged.
 */
#include "support/json/JsonReply.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>

namespace json {

namespace {

// An integral number as a signed or unsigned 64-bit pair, or nothing.
struct Integral {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// Sign and magnitude are kept apart because no single 64-bit type holds both the negative Int64
// values and the upper half of UInt64.
std::optional<Integral> ToIntegral(const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue: {
        const Json::Int64 n = value.asInt64();
        if (n < 0) {
            // Negating the smallest Int64 directly would overflow, so one is added before the
            // negation and given back in unsigned arithmetic: -5 becomes 4, then 5.
            return Integral{true, static_cast<std::uint64_t>(-(n + 1)) + 1U};
        }
        return Integral{false, static_cast<std::uint64_t>(n)};
    }
    case Json::uintValue:
        return Integral{false, value.asUInt64()};
    case Json::booleanValue:
        return Integral{false, value.asBool() ? 1U : 0U};
    case Json::realValue: {
        const double d = value.asDouble();
        // 2^63 and 2^64 are exact doubles; anything at or past them does not fit.
        if (!std::isfinite(d) || std::trunc(d) != d || d >= 18446744073709551616.0 ||
            d < -9223372036854775808.0) {
            return std::nullopt;
        }
        if (d < 0) {
            return Integral{true, static_cast<std::uint64_t>(-(d + 1.0)) + 1U};
        }
        return Integral{false, static_cast<std::uint64_t>(d)};
    }
    default:
        return std::nullopt;
    }
}

// Narrows to T by comparing magnitudes in 64 bits before any cast, so a number that does not fit
// gives nothing instead of wrapping.
template <typename T>
std::optional<T> ToRange(const Json::Value& value) {
    const std::optional<Integral> n = ToIntegral(value);
    if (!n) {
        return std::nullopt;
    }
    if (n->negative) {
        if constexpr (std::numeric_limits<T>::is_signed) {
            // The magnitude of T's smallest value, found without negating that value itself; for a
            // 32-bit int it is 2147483647 + 1 = 2147483648.
            const std::uint64_t limit =
                static_cast<std::uint64_t>(-(std::numeric_limits<T>::min() + 1)) + 1U;
            if (n->magnitude > limit) {
                return std::nullopt;
            }
            // The smallest value has no positive counterpart in T, so the cast and negation below
            // cannot produce it.
            if (n->magnitude == limit) {
                return std::numeric_limits<T>::min();
            }
            return static_cast<T>(-static_cast<T>(n->magnitude));
        } else {
            // An unsigned T refuses every negative number: -1 gives nothing, not the type's
            // largest value.
            return std::nullopt;
        }
    }
    if (n->magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(n->magnitude);
}

// A missing member and one that does not convert both end in the fallback, so the caller cannot
// tell them apart. A JSON null member also lands there, because the conversions passed in refuse
// null.
template <typename T, typename Convert>
T MemberOr(const Json::Value& object, std::string_view name, T fallback, Convert convert) {
    const Json::Value* member = Member(object, name);
    if (member == nullptr) {
        return fallback;
    }
    const auto converted = convert(*member);
    // The test asks whether a value is present, not whether it is true: a stored false is returned
    // as false even when the fallback is true.
    return converted ? static_cast<T>(*converted) : fallback;
}

} // namespace

bool Parse(std::string_view text, Json::Value& root, std::string& error) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Both outputs are reset first, so nothing from an earlier call survives and the empty test on
    // the error text below speaks for this call.
    root = Json::Value();
    error.clear();
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &error);
    } catch (const std::exception& failure) {
        // jsoncpp throws rather than reports for some inputs (nesting past its stack limit);
        // to the caller that is one more text that is not a JSON document.
        error = failure.what();
        parsed = false;
    }
    if (!parsed) {
        // The parser may have filled part of the tree before it failed; that part is dropped.
        root = Json::Value();
        if (error.empty()) {
            error = "JSON parse error";
        }
        return false;
    }
    return true;
}

bool IsObject(const Json::Value& value) {
    return value.type() == Json::objectValue;
}

bool IsArray(const Json::Value& value) {
    return value.type() == Json::arrayValue;
}

// The type is tested first because jsoncpp's find raises an error on a value that is neither an
// object nor null. The name goes in as a begin and end pair, so it needs no terminating zero.
const Json::Value* Member(const Json::Value& object, std::string_view name) {
    if (!IsObject(object)) {
        return nullptr;
    }
    return object.find(name.data(), name.data() + name.size());
}

// The bound is tested first because jsoncpp's const operator[] answers an index past the end with
// a shared null value, whose address would pass for a real element.
const Json::Value* Element(const Json::Value& array, Json::ArrayIndex index) {
    if (!IsArray(array) || index >= array.size()) {
        return nullptr;
    }
    return &array[index];
}

std::optional<std::string> AsString(const Json::Value& value) {
    if (value.type() != Json::stringValue) {
        return std::nullopt;
    }
    return value.asString();
}

std::optional<std::int64_t> AsInt64(const Json::Value& value) {
    return ToRange<std::int64_t>(value);
}

std::optional<std::uint64_t> AsUInt64(const Json::Value& value) {
    return ToRange<std::uint64_t>(value);
}

std::optional<int> AsInt(const Json::Value& value) {
    return ToRange<int>(value);
}

std::optional<unsigned> AsUInt(const Json::Value& value) {
    return ToRange<unsigned>(value);
}

// Integers beyond 2^53 may round: 9007199254740993 reads as 9007199254740992. Use AsInt64 or
// AsUInt64 where every digit matters.
std::optional<double> AsDouble(const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return value.asDouble();
    case Json::booleanValue:
        return value.asBool() ? 1.0 : 0.0;
    default:
        return std::nullopt;
    }
}

std::optional<bool> AsBool(const Json::Value& value) {
    switch (value.type()) {
    case Json::booleanValue:
        return value.asBool();
    case Json::intValue:
        return value.asInt64() != 0;
    case Json::uintValue:
        return value.asUInt64() != 0;
    case Json::realValue:
        // No whole number is required here: 0.5 reads as true, although AsInt refuses it.
        return value.asDouble() != 0.0;
    default:
        return std::nullopt;
    }
}

std::string GetString(const Json::Value& object, std::string_view name, std::string_view fallback) {
    const Json::Value* member = Member(object, name);
    // The type is checked because asString would turn numbers and booleans into text; a member
    // holding 5 gives the fallback, not "5".
    if (member == nullptr || member->type() != Json::stringValue) {
        return std::string(fallback);
    }
    return member->asString();
}

int GetInt(const Json::Value& object, std::string_view name, int fallback) {
    return MemberOr<int>(object, name, fallback, AsInt);
}

unsigned GetUInt(const Json::Value& object, std::string_view name, unsigned fallback) {
    return MemberOr<unsigned>(object, name, fallback, AsUInt);
}

std::int64_t GetInt64(const Json::Value& object, std::string_view name, std::int64_t fallback) {
    return MemberOr<std::int64_t>(object, name, fallback, AsInt64);
}

std::uint64_t GetUInt64(const Json::Value& object, std::string_view name, std::uint64_t fallback) {
    return MemberOr<std::uint64_t>(object, name, fallback, AsUInt64);
}

double GetDouble(const Json::Value& object, std::string_view name, double fallback) {
    return MemberOr<double>(object, name, fallback, AsDouble);
}

bool GetBool(const Json::Value& object, std::string_view name, bool fallback) {
    return MemberOr<bool>(object, name, fallback, AsBool);
}

const Json::Value* GetObject(const Json::Value& object, std::string_view name) {
    const Json::Value* member = Member(object, name);
    return member != nullptr && IsObject(*member) ? member : nullptr;
}

const Json::Value* GetArray(const Json::Value& object, std::string_view name) {
    const Json::Value* member = Member(object, name);
    return member != nullptr && IsArray(*member) ? member : nullptr;
}

ApiReply ReadApiReply(std::string_view text) {
    ApiReply reply;
    // Set before the first check, so both early returns already carry the name of a failed reply.
    reply.name = "error";
    Json::Value root;
    if (!Parse(text, root, reply.parseError)) {
        return reply;
    }
    const Json::Value* first = Element(root, 0);
    // Text that parses but has another shape, such as {} or [1], stops here with wellFormed still
    // false.
    if (first == nullptr || !IsObject(*first)) {
        return reply;
    }
    reply.wellFormed = true;
    reply.name = GetString(*first, "name", "error");
    if (const Json::Value* value = GetObject(*first, "value")) {
        // A copy is needed because the tree that owns the member is destroyed on return.
        reply.value = *value;
    }
    return reply;
}

std::string WriteCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

} // namespace json
