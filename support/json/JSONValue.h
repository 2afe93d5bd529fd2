#pragma once

#include "support/json/JSONDecimal.h"
#include "support/json/JSONDictionary.h"
#include "support/json/JSONForeignObject.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class JSONValue;
using JSONArray = std::vector<JSONValue>;

// Raw bytes in a value tree. The serializer writes them as a string of their UTF-8 text.
struct JSONData {
    std::string bytes;
    friend bool operator==(const JSONData&, const JSONData&) = default;
};

// One JSON value. Numbers keep the kind they were read or made as: a signed integer (text
// with a minus sign), an unsigned integer (plain digits), an exact decimal (text with a
// point) or a double (made by the program). Strings are UTF-8; a UTF-16 surrogate that a
// "\u" escape left without its partner is kept in the generalised UTF-8 form (three bytes
// ED A0..BF xx), so that no code unit is lost; see toUTF16().
class JSONValue {
public:
    enum class Kind : std::uint8_t {
        Null,
        Boolean,
        Integer,
        UnsignedInteger,
        Double,
        Decimal,
        String,
        Data,
        Array,
        Dictionary,
        Object,
    };

    JSONValue() noexcept = default;
    JSONValue(std::nullptr_t) noexcept {}
    JSONValue(bool value) noexcept : value_(std::in_place_type<bool>, value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) JSONValue(T value)
    noexcept {
        if constexpr (std::signed_integral<T>) {
            value_.emplace<std::int64_t>(value);
        } else {
            value_.emplace<std::uint64_t>(value);
        }
    }
    JSONValue(double value) noexcept : value_(std::in_place_type<double>, value) {}
    JSONValue(JSONDecimal value) noexcept
        : value_(std::in_place_type<DecimalBox>, std::move(value)) {}
    JSONValue(std::string value) noexcept
        : value_(std::in_place_type<std::string>, std::move(value)) {}
    JSONValue(std::string_view value) : value_(std::in_place_type<std::string>, value) {}
    JSONValue(const char* value) : value_(std::in_place_type<std::string>, value) {}
    JSONValue(JSONData value) noexcept : value_(std::in_place_type<JSONData>, std::move(value)) {}
    JSONValue(JSONArray value) noexcept : value_(std::in_place_type<JSONArray>, std::move(value)) {}
    JSONValue(JSONDictionary value) noexcept
        : value_(std::in_place_type<JSONDictionary>, std::move(value)) {}
    JSONValue(std::shared_ptr<const JSONForeignObject> value) noexcept
        : value_(std::in_place_type<std::shared_ptr<const JSONForeignObject>>, std::move(value)) {}

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    [[nodiscard]] bool isNull() const noexcept { return kind() == Kind::Null; }
    [[nodiscard]] bool isNumber() const noexcept;

    // The value when it is of that kind, else nullptr.
    [[nodiscard]] const bool* asBool() const noexcept { return std::get_if<bool>(&value_); }
    [[nodiscard]] const std::int64_t* asInteger() const noexcept {
        return std::get_if<std::int64_t>(&value_);
    }
    [[nodiscard]] const std::uint64_t* asUnsignedInteger() const noexcept {
        return std::get_if<std::uint64_t>(&value_);
    }
    [[nodiscard]] const double* asDouble() const noexcept { return std::get_if<double>(&value_); }
    [[nodiscard]] const JSONDecimal* asDecimal() const noexcept {
        const auto* box = std::get_if<DecimalBox>(&value_);
        return box == nullptr ? nullptr : &box->get();
    }
    [[nodiscard]] const std::string* asString() const noexcept {
        return std::get_if<std::string>(&value_);
    }
    [[nodiscard]] std::string* asString() noexcept { return std::get_if<std::string>(&value_); }
    [[nodiscard]] const JSONData* asData() const noexcept { return std::get_if<JSONData>(&value_); }
    [[nodiscard]] const JSONArray* asArray() const noexcept {
        return std::get_if<JSONArray>(&value_);
    }
    [[nodiscard]] JSONArray* asArray() noexcept { return std::get_if<JSONArray>(&value_); }
    [[nodiscard]] const JSONDictionary* asDictionary() const noexcept {
        return std::get_if<JSONDictionary>(&value_);
    }
    [[nodiscard]] JSONDictionary* asDictionary() noexcept {
        return std::get_if<JSONDictionary>(&value_);
    }
    [[nodiscard]] const JSONForeignObject* asObject() const noexcept;

    // Any number as a double (decimals rounded to the nearest); none for other kinds.
    [[nodiscard]] std::optional<double> numberAsDouble() const noexcept;

    friend bool operator==(const JSONValue& a, const JSONValue& b);

private:
    // The scanner builds values in place rather than constructing and moving them.
    friend class JSONScanner;
    template <typename T, typename... Args>
    T& emplace(Args&&... args) {
        return value_.template emplace<T>(std::forward<Args>(args)...);
    }

    // A decimal is rare in replies and larger than every other kind, so it is kept apart:
    // a value, and with it every member of a dictionary, stays the size of a string and a tag.
    class DecimalBox {
    public:
        explicit DecimalBox(JSONDecimal value)
            : decimal_(std::make_unique<JSONDecimal>(std::move(value))) {}
        DecimalBox(const DecimalBox& other) : DecimalBox(other.get()) {}
        DecimalBox& operator=(const DecimalBox& other) {
            decimal_ = std::make_unique<JSONDecimal>(other.get());
            return *this;
        }
        DecimalBox(DecimalBox&&) noexcept = default;
        DecimalBox& operator=(DecimalBox&&) noexcept = default;
        ~DecimalBox() = default;

        // A box that was moved from holds zero.
        [[nodiscard]] const JSONDecimal& get() const noexcept {
            static const JSONDecimal zero;
            return decimal_ ? *decimal_ : zero;
        }
        friend bool operator==(const DecimalBox& a, const DecimalBox& b) {
            return a.get() == b.get();
        }

    private:
        std::unique_ptr<JSONDecimal> decimal_;
    };

    // The order follows Kind.
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, DecimalBox, std::string,
                 JSONData, JSONArray, JSONDictionary, std::shared_ptr<const JSONForeignObject>>
        value_;
};

// The kind's name, as serialization errors show it.
[[nodiscard]] std::string_view kindName(JSONValue::Kind kind) noexcept;

// A readable text of the value for error messages: strings and numbers as their text, null
// as "<null>", arrays as "(a, b)", dictionaries as "{key = value; }".
[[nodiscard]] std::string describe(const JSONValue& value);

} // namespace json
