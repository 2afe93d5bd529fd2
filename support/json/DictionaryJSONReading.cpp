#include "support/json/DictionaryJSONReading.h"

#include "support/json/JSONDeserializer.h"

namespace json {

std::optional<JSONValue> dictionaryWithJSONString(std::string_view text, JSONError* error) {
    JSONDeserializer deserializer;
    return deserializer.deserializeText(text, error);
}

std::optional<JSONValue> dictionaryWithJSONData(std::string data, JSONError* error) {
    JSONDeserializer deserializer;
    return deserializer.deserialize(std::move(data), error);
}

} // namespace json
