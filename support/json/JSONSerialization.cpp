/*
 * Passes JSON reading and writing on to a serializer or deserializer local to the call; writing to
 * a stream goes through the same path as making a string, so both give the same bytes.
 */
#include "support/json/JSONSerialization.h"

#include "support/json/JSONDeserializer.h"
#include "support/json/JSONSerializer.h"

#include <ostream>

namespace json {

bool JSONSerialization::isValidJSONObject(const JSONValue& object) {
    return JSONSerializer::isValidJSONObject(object);
}

std::optional<std::string> JSONSerialization::dataWithJSONObject(const JSONValue& object,
                                                                 std::uint64_t /*options*/,
                                                                 JSONError* error) {
    JSONSerializer serializer;
    return serializer.serializeObject(object, error);
}

std::optional<JSONValue>
JSONSerialization::JSONObjectWithData(std::string data, std::uint64_t options, JSONError* error) {
    JSONDeserializer deserializer;
    // Flips the two low bits and drops the rest: 0 becomes 3, 1 becomes 2, 3 becomes 0.
    deserializer.setOptions(3 - (options & 3));
    return deserializer.deserialize(std::move(data), error);
}

std::int64_t JSONSerialization::writeJSONObject(const JSONValue& object, std::ostream& stream,
                                                std::uint64_t options, JSONError* error) {
    // The text is complete before the stream is touched, so a value that fails to serialize writes
    // nothing.
    const std::optional<std::string> bytes = dataWithJSONObject(object, options, error);
    if (!bytes) {
        return -1;
    }
    stream.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // Tested after the write, so a stream that had already failed also gives -1.
    return stream ? static_cast<std::int64_t>(bytes->size()) : -1;
}

std::optional<JSONValue> JSONSerialization::JSONObjectWithStream(std::istream& /*stream*/,
                                                                 std::uint64_t /*options*/,
                                                                 JSONError* /*error*/) {
    // The stream is left unread and the error untouched.
    return std::nullopt;
}

} // namespace json
