#include "support/json/JSONValue.h"

#include <charconv>
#include <cmath>

namespace json {

// Dictionaries hold their members side by side; a value no larger than a string and its tag
// keeps replies compact.
static_assert(sizeof(JSONValue) <= sizeof(std::string) + 8);

bool JSONValue::isNumber() const noexcept {
    switch (kind()) {
    case Kind::Integer:
    case Kind::UnsignedInteger:
    case Kind::Double:
    case Kind::Decimal:
        return true;
    default:
        return false;
    }
}

const JSONForeignObject* JSONValue::asObject() const noexcept {
    const auto* object = std::get_if<std::shared_ptr<const JSONForeignObject>>(&value_);
    return object == nullptr ? nullptr : object->get();
}

std::optional<double> JSONValue::numberAsDouble() const noexcept {
    switch (kind()) {
    case Kind::Integer:
        return static_cast<double>(*asInteger());
    case Kind::UnsignedInteger:
        return static_cast<double>(*asUnsignedInteger());
    case Kind::Double:
        return *asDouble();
    case Kind::Decimal:
        return asDecimal()->toDouble();
    default:
        return std::nullopt;
    }
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    return a.value_ == b.value_;
}

std::string_view kindName(JSONValue::Kind kind) noexcept {
    switch (kind) {
    case JSONValue::Kind::Null:
        return "Null";
    case JSONValue::Kind::Boolean:
        return "Boolean";
    case JSONValue::Kind::Integer:
        return "Integer";
    case JSONValue::Kind::UnsignedInteger:
        return "UnsignedInteger";
    case JSONValue::Kind::Double:
        return "Double";
    case JSONValue::Kind::Decimal:
        return "Decimal";
    case JSONValue::Kind::String:
        return "String";
    case JSONValue::Kind::Data:
        return "Data";
    case JSONValue::Kind::Array:
        return "Array";
    case JSONValue::Kind::Dictionary:
        return "Dictionary";
    case JSONValue::Kind::Object:
        return "Object";
    }
    return "Unknown";
}

namespace {

void appendDescription(std::string& out, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::Null:
        out += "<null>";
        return;
    case JSONValue::Kind::Boolean:
        out += *value.asBool() ? "true" : "false";
        return;
    case JSONValue::Kind::Integer:
        out += std::to_string(*value.asInteger());
        return;
    case JSONValue::Kind::UnsignedInteger:
        out += std::to_string(*value.asUnsignedInteger());
        return;
    case JSONValue::Kind::Double: {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value.asDouble());
        out.append(buffer, result.ptr);
        return;
    }
    case JSONValue::Kind::Decimal:
        out += value.asDecimal()->toString();
        return;
    case JSONValue::Kind::String:
        out += *value.asString();
        return;
    case JSONValue::Kind::Data:
        out += '<';
        out += std::to_string(value.asData()->bytes.size());
        out += " bytes>";
        return;
    case JSONValue::Kind::Array: {
        out += '(';
        const char* separator = "";
        for (const JSONValue& element : *value.asArray()) {
            out += separator;
            appendDescription(out, element);
            separator = ", ";
        }
        out += ')';
        return;
    }
    case JSONValue::Kind::Dictionary:
        out += '{';
        for (const auto& [key, member] : *value.asDictionary()) {
            out += key;
            out += " = ";
            appendDescription(out, member);
            out += "; ";
        }
        out += '}';
        return;
    case JSONValue::Kind::Object:
        out += value.asObject() == nullptr ? "<nil>" : value.asObject()->description();
        return;
    }
}

} // namespace

std::string describe(const JSONValue& value) {
    std::string out;
    appendDescription(out, value);
    return out;
}

} // namespace json
