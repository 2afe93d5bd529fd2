#pragma once

#include "support/json/JSONError.h"
#include "support/json/JSONValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// Writes value trees as compact JSON bytes: no white space anywhere, members in the
// dictionary's order, strings escaped as little as JSON needs ("/" is escaped, other control
// bytes and non-ASCII bytes are written as they are). A failure reports, in the serializer's
// domain, "Cannot serialize data of type '<kind>'" for a value that cannot be written, and
// "Could not serialize object '<description>'" when a part of the value failed.
class JSONSerializer {
public:
    // Containers nest at most this deep; deeper ones fail as a part that cannot be written.
    static constexpr std::size_t kMaximumNestingDepth = 512;

    JSONSerializer() = default;
    virtual ~JSONSerializer() = default;
    JSONSerializer(const JSONSerializer&) = delete;
    JSONSerializer& operator=(const JSONSerializer&) = delete;

    // Whether the serializer can take the value: every kind except a foreign object that does
    // not write itself. Containers are not searched.
    [[nodiscard]] static bool isValidJSONObject(const JSONValue& object);

    [[nodiscard]] std::optional<std::string> serializeObject(const JSONValue& object,
                                                             JSONError* error);
    [[nodiscard]] std::optional<std::string> serializeNull(JSONError* error);
    // Booleans as true and false, integers and decimals as their text, doubles as their
    // shortest round-trip text; fails for anything else and for infinities and NaN.
    [[nodiscard]] std::optional<std::string> serializeNumber(const JSONValue& number,
                                                             JSONError* error);
    // Fails for bytes that are not UTF-8 (lone surrogates are written as "\u" escapes).
    [[nodiscard]] std::optional<std::string> serializeString(std::string_view string,
                                                             JSONError* error);
    [[nodiscard]] std::optional<std::string> serializeArray(const JSONArray& array,
                                                            JSONError* error);
    [[nodiscard]] std::optional<std::string> serializeDictionary(const JSONDictionary& dictionary,
                                                                 JSONError* error);

protected:
    // Appends the JSON of one value; false when it cannot be written. Containers write their
    // parts through this, so a subclass that overrides it sees every value of the tree.
    virtual bool appendObject(std::string& out, const JSONValue& object);
    // The serializer's own rules for one value, for subclasses to fall back on.
    bool appendPlainObject(std::string& out, const JSONValue& object);
    // Forgets a failure that a subclass has recovered from.
    void clearFailure() noexcept { failure_ = {}; }

private:
    struct Failure {
        bool failed = false;
        // A part of a container failed, rather than the value itself.
        bool inPart = false;
        std::string typeName;
    };

    bool cannotSerialize(std::string_view typeName);
    bool appendNumber(std::string& out, const JSONValue& number);
    bool appendString(std::string& out, std::string_view string);
    bool appendArray(std::string& out, const JSONArray& array);
    bool appendDictionary(std::string& out, const JSONDictionary& dictionary);
    bool partFailed();
    // Runs one public call: resets the failure state, and on failure makes the error.
    template <typename Write, typename Describe>
    std::optional<std::string> run(Write write, Describe describeTop, JSONError* error);

    Failure failure_;
    std::size_t depth_ = 0;
};

} // namespace json
