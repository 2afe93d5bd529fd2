#pragma once

// Reading the JSON replies of the web-service requests.
//
// The replies were written for an older JSON library whose type tests were looser than the
// jsoncpp we build with. The readers here state the rules the reply readers rely on, in one
// place, so that no reply of an unexpected shape can stop the program:
//  - a member that is missing, or present with a type other than the one asked for, reads as
//    absent (the default is returned);
//  - null is neither an object nor an array; reading a member or an element of null (or of
//    any non-container) reads as absent;
//  - booleans count as numbers (false 0, true 1) and numbers count as booleans (non-zero is
//    true), as the older library converted them; text never converts to a number;
//  - a number read as an integer must be integral and fit the integer's range;
//  - a parse failure is reported with jsoncpp's own formatted error text.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// Parses `text` into `root`. Returns false, with `error` holding the parser's formatted
// messages, when the text is not a JSON document; `root` is then null. Never throws: what
// jsoncpp throws (nesting deeper than it allows) is reported as a parse failure.
[[nodiscard]] bool Parse(std::string_view text, Json::Value& root, std::string& error);

[[nodiscard]] bool IsObject(const Json::Value& value);
[[nodiscard]] bool IsArray(const Json::Value& value);

// The member `name` of an object, or nullptr when `object` is not an object or has no such
// member.
[[nodiscard]] const Json::Value* Member(const Json::Value& object, std::string_view name);
// The element `index` of an array, or nullptr when `array` is not an array or is too short.
[[nodiscard]] const Json::Value* Element(const Json::Value& array, Json::ArrayIndex index);

// Conversions of one value; std::nullopt when the value's type does not convert.
[[nodiscard]] std::optional<std::string> AsString(const Json::Value& value);
[[nodiscard]] std::optional<std::int64_t> AsInt64(const Json::Value& value);
[[nodiscard]] std::optional<std::uint64_t> AsUInt64(const Json::Value& value);
[[nodiscard]] std::optional<int> AsInt(const Json::Value& value);
[[nodiscard]] std::optional<unsigned> AsUInt(const Json::Value& value);
[[nodiscard]] std::optional<double> AsDouble(const Json::Value& value);
[[nodiscard]] std::optional<bool> AsBool(const Json::Value& value);

// Members of an object read with a default, the way the reply readers read them.
[[nodiscard]] std::string GetString(const Json::Value& object, std::string_view name,
                                    std::string_view fallback = {});
[[nodiscard]] int GetInt(const Json::Value& object, std::string_view name, int fallback = 0);
[[nodiscard]] unsigned GetUInt(const Json::Value& object, std::string_view name,
                               unsigned fallback = 0);
[[nodiscard]] std::int64_t GetInt64(const Json::Value& object, std::string_view name,
                                    std::int64_t fallback = 0);
[[nodiscard]] std::uint64_t GetUInt64(const Json::Value& object, std::string_view name,
                                      std::uint64_t fallback = 0);
[[nodiscard]] double GetDouble(const Json::Value& object, std::string_view name,
                               double fallback = 0.0);
[[nodiscard]] bool GetBool(const Json::Value& object, std::string_view name, bool fallback = false);
// The member when it is an object (GetObject) or an array (GetArray), else nullptr.
[[nodiscard]] const Json::Value* GetObject(const Json::Value& object, std::string_view name);
[[nodiscard]] const Json::Value* GetArray(const Json::Value& object, std::string_view name);

// The reply of the web API: an array whose first element is an object with "name" (text,
// "error" when absent or not text) and "value" (an object; null when absent or of another
// type). An "error" value carries "message" (text) and "code" (integer).
struct ApiReply {
    // False when the text is not JSON or not an array whose first element is an object.
    bool wellFormed = false;
    std::string name;
    Json::Value value;
    // The parser's message when the text is not JSON.
    std::string parseError;
};
[[nodiscard]] ApiReply ReadApiReply(std::string_view text);

// Compact text of a value followed by a newline, as request bodies are written.
[[nodiscard]] std::string WriteCompact(const Json::Value& value);

} // namespace json
