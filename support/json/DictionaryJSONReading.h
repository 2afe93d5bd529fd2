#pragma once

#include "support/json/JSONError.h"
#include "support/json/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace json {

// The reading entry point of the user interface: the top-level value of a JSON text, whatever
// its kind (web-API replies are arrays, Graph answers objects); none on failure, with the
// error when one is asked for. Empty text fails with the deserializer's error -11.
[[nodiscard]] std::optional<JSONValue> dictionaryWithJSONString(std::string_view text,
                                                                JSONError* error);
// The same from bytes (UTF-8, UTF-16 or UTF-32).
[[nodiscard]] std::optional<JSONValue> dictionaryWithJSONData(std::string data, JSONError* error);

} // namespace json
