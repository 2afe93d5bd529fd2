#pragma once

#include "support/json/JSONError.h"
#include "support/json/JSONValue.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace json {

// One-call reading and writing in the shape of the platform's JSON facade, on a new
// serializer or deserializer each time.
class JSONSerialization final {
public:
    JSONSerialization() = delete;

    [[nodiscard]] static bool isValidJSONObject(const JSONValue& object);
    // The options are ignored.
    [[nodiscard]] static std::optional<std::string>
    dataWithJSONObject(const JSONValue& object, std::uint64_t options, JSONError* error);
    // The deserializer keeps 3 minus the low two bits of the options.
    [[nodiscard]] static std::optional<JSONValue>
    JSONObjectWithData(std::string data, std::uint64_t options, JSONError* error);
    // Writes the whole document with one write; the bytes written, or -1 when the value could
    // not be serialized or the stream failed.
    static std::int64_t writeJSONObject(const JSONValue& object, std::ostream& stream,
                                        std::uint64_t options, JSONError* error);
    // Reading from a stream is not supported: always none.
    [[nodiscard]] static std::optional<JSONValue>
    JSONObjectWithStream(std::istream& stream, std::uint64_t options, JSONError* error);
};

} // namespace json
