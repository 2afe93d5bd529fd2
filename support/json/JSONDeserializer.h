#pragma once

#include "support/json/JSONError.h"
#include "support/json/JSONScanner.h"
#include "support/json/JSONValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class MainQueue;
}

namespace json {

// Reads one JSON value from bytes through a JSONScanner. Bytes after the first complete value
// are ignored. Empty input fails in the deserializer's domain with code -11 and no
// description; other failures carry the scanner's error.
class JSONDeserializer {
public:
    template <typename T>
    using Completion = std::function<void(std::optional<T> result, std::optional<JSONError> error)>;

    // The asynchronous calls run on the bound main queue.
    JSONDeserializer() = default;
    // The asynchronous calls run on `mainQueue`, which must outlive their completions.
    explicit JSONDeserializer(platform::MainQueue& mainQueue) : mainQueue_(&mainQueue) {}

    // The scanner, created on first use; its settings apply to every call.
    [[nodiscard]] JSONScanner& scanner();

    // Kept for the caller; the scanner's own options are set on the scanner.
    [[nodiscard]] std::uint64_t options() const noexcept { return options_; }
    void setOptions(std::uint64_t options) noexcept { options_ = options; }
    [[nodiscard]] const std::optional<JSONValue>& nullObject() { return scanner().nullObject(); }
    void setNullObject(std::optional<JSONValue> nullObject) {
        scanner().setNullObject(std::move(nullObject));
    }
    [[nodiscard]] StringEncoding allowedEncoding() { return scanner().allowedEncoding(); }
    void setAllowedEncoding(StringEncoding encoding) { scanner().setAllowedEncoding(encoding); }

    // The value; none on failure, and also with no error when the input holds no object (a
    // null that the scanner drops, a word that is not one).
    [[nodiscard]] std::optional<JSONValue> deserialize(std::string data, JSONError* error);
    // deserialize() from text that is read in place where it can be, without a copy.
    [[nodiscard]] std::optional<JSONValue> deserializeText(std::string_view text, JSONError* error);
    // The same, but the top level must be an object / an array.
    [[nodiscard]] std::optional<JSONDictionary> deserializeAsDictionary(std::string data,
                                                                        JSONError* error);
    [[nodiscard]] std::optional<JSONArray> deserializeAsArray(std::string data, JSONError* error);

    // The same, later: the scan runs as a task of the main queue and the completion follows as
    // another, with the result or the error. Empty input calls the completion at once with
    // the error -11.
    void deserializeAsDictionary(std::string data, Completion<JSONDictionary> completion);
    void deserializeAsArray(std::string data, Completion<JSONArray> completion);

private:
    [[nodiscard]] static JSONError nothingToDeserialize();
    // Loads the data into the scanner; false (with the error) when there is none or it does
    // not decode.
    bool load(JSONScanner& scanner, std::string data, JSONError* error);
    template <typename T, typename Scan>
    void deserializeLater(std::string data, Completion<T> completion, Scan scan);
    [[nodiscard]] platform::MainQueue& mainQueue() const;

    platform::MainQueue* mainQueue_ = nullptr;
    std::unique_ptr<JSONScanner> scanner_;
    std::uint64_t options_ = 0;
};

} // namespace json
