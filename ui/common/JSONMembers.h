#pragma once

#include "support/json/JSONValue.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui::jsonmembers {

// How the web API's replies are read: every member is type-checked, and a member that is
// missing, null or of another type counts as absent. Booleans count as the numbers 0 and 1
// and numbers as booleans (non-zero is true); text never converts to a number.

// The value when it is an object (an array), else nullptr; nullptr is passed through.
[[nodiscard]] const json::JSONDictionary* asObject(const json::JSONValue* value);
[[nodiscard]] const json::JSONArray* asArray(const json::JSONValue* value);

// A number's integer value (fractions dropped, values beyond the range saturated); a
// boolean's 0 or 1; none for anything else.
[[nodiscard]] std::optional<std::int64_t> asInteger(const json::JSONValue* value);

// Text members: a null QString when absent.
[[nodiscard]] QString text(const json::JSONDictionary& object, std::string_view key);
// Integer members: 0 when absent.
[[nodiscard]] std::int64_t integer(const json::JSONDictionary& object, std::string_view key);
// The low 32 bits of an integer member, as a signed value.
[[nodiscard]] std::int32_t integer32(const json::JSONDictionary& object, std::string_view key);
// Boolean members: false when absent.
[[nodiscard]] bool boolean(const json::JSONDictionary& object, std::string_view key);
// Object members: nullptr when absent.
[[nodiscard]] const json::JSONDictionary* object(const json::JSONDictionary& object,
                                                 std::string_view key);

} // namespace ui::jsonmembers
