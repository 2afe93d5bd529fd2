#include "support/json/DictionaryJSONReading.h"

#include "support/json/JSONDeserializer.h"

namespace json {

namespace {

// Replies are read one after another: each thread keeps a reader with the default settings,
// and with it the working room that the last reply needed. The reader holds no text between
// calls and calls no code of its callers, so one call cannot see another.
JSONDeserializer& reader() {
    thread_local JSONDeserializer deserializer;
    return deserializer;
}

} // namespace

std::optional<JSONValue> dictionaryWithJSONString(std::string_view text, JSONError* error) {
    return reader().deserializeText(text, error);
}

std::optional<JSONValue> dictionaryWithJSONData(std::string data, JSONError* error) {
    JSONDeserializer& deserializer = reader();
    std::optional<JSONValue> value = deserializer.deserialize(std::move(data), error);
    // The bytes are not needed past the call.
    deserializer.scanner().setData(std::string());
    return value;
}

} // namespace json
