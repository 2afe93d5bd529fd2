/*
 * Feeds bytes to a scanner and returns the value it reads, either directly or through two tasks on
 * a main queue. The direct calls share one scanner and load it anew before each scan, so they must
 * not overlap. The queued calls copy that scanner's settings into one of their own. Empty input is
 * turned away before it reaches a scanner.
 */
#include "support/json/JSONDeserializer.h"

#include "platform/dispatch/MainQueue.h"

#include <memory>

namespace json {

JSONScanner& JSONDeserializer::scanner() {
    if (!scanner_) {
        scanner_ = std::make_unique<JSONScanner>();
    }
    return *scanner_;
}

platform::MainQueue& JSONDeserializer::mainQueue() const {
    // Without a queue from the constructor, the platform's queue is looked up at each call rather
    // than stored.
    return mainQueue_ != nullptr ? *mainQueue_ : platform::mainQueue();
}

JSONError JSONDeserializer::nothingToDeserialize() {
    JSONError error;
    error.domain = std::string(kJSONDeserializerErrorDomain);
    error.code = kJSONDeserializerErrorNothingToDeserialize;
    return error;
}

// Empty data fails without touching the target, which still holds what it held before.
bool JSONDeserializer::load(JSONScanner& target, std::string data, JSONError* error) {
    if (data.empty()) {
        if (error != nullptr) {
            *error = nothingToDeserialize();
        }
        return false;
    }
    return target.setData(std::move(data), error);
}

std::optional<JSONValue> JSONDeserializer::deserialize(std::string data, JSONError* error) {
    JSONScanner& reader = scanner();
    std::optional<JSONValue> value;
    // The scan runs only after a successful load, so data left from an earlier call is not read
    // again.
    if (!load(reader, std::move(data), error) || !reader.scanJSONObject(&value, error)) {
        return std::nullopt;
    }
    return value;
}

std::optional<JSONValue> JSONDeserializer::deserializeText(std::string_view text,
                                                           JSONError* error) {
    if (text.empty()) {
        if (error != nullptr) {
            *error = nothingToDeserialize();
        }
        return std::nullopt;
    }
    JSONScanner& reader = scanner();
    std::optional<JSONValue> value;
    // The outcome is kept in a flag instead of returned at once, so that the text is also let go
    // after a failed load or scan.
    const bool ok = reader.setDataInPlace(text, error) && reader.scanJSONObject(&value, error);
    // The text is the caller's: the scanner does not keep it.
    reader.setData(std::string());
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<JSONDictionary> JSONDeserializer::deserializeAsDictionary(std::string data,
                                                                        JSONError* error) {
    JSONScanner& reader = scanner();
    JSONDictionary dictionary;
    // The scanner fills a local dictionary, so whatever it stored before a failure is dropped here
    // and the caller gets no partial result.
    if (!load(reader, std::move(data), error) || !reader.scanJSONDictionary(&dictionary, error)) {
        return std::nullopt;
    }
    return dictionary;
}

std::optional<JSONArray> JSONDeserializer::deserializeAsArray(std::string data, JSONError* error) {
    JSONScanner& reader = scanner();
    JSONArray array;
    if (!load(reader, std::move(data), error) || !reader.scanJSONArray(&array, error)) {
        return std::nullopt;
    }
    return array;
}

template <typename T, typename Scan>
void JSONDeserializer::deserializeLater(std::string data, Completion<T> completion, Scan scan) {
    // The completion runs inside this call, so the caller must have everything it uses ready
    // beforehand.
    if (data.empty()) {
        completion(std::nullopt, nothingToDeserialize());
        return;
    }
    // The task reads with a scanner of its own set up like ours, so that it does not depend
    // on this deserializer still being alive when it runs.
    auto reader = std::make_shared<JSONScanner>();
    // Settings are read now, not when the task runs: later changes to this deserializer's scanner
    // settings do not affect a scan already queued.
    const JSONScanner& settings = scanner();
    reader->setStrictEscapeCodes(settings.strictEscapeCodes());
    reader->setNullObject(settings.nullObject());
    reader->setAllowedEncoding(settings.allowedEncoding());
    reader->setOptions(settings.options());
    platform::MainQueue& queue = mainQueue();
    // The queue is captured by reference because the task posts to it again. The closure is
    // mutable so that the data, and then the completion, can be moved out of it.
    queue.post([&queue, reader, scan, data = std::move(data),
                completion = std::move(completion)]() mutable {
        JSONError error;
        T result;
        const bool ok = reader->setData(std::move(data), &error) && scan(*reader, result, error);
        // Result and error both exist whatever happened, so the flag travels with them and decides
        // which one the completion receives.
        queue.post([ok, result = std::move(result), error = std::move(error),
                    completion = std::move(completion)]() mutable {
            if (ok) {
                completion(std::move(result), std::nullopt);
            } else {
                completion(std::nullopt, std::move(error));
            }
        });
    });
}

void JSONDeserializer::deserializeAsDictionary(std::string data,
                                               Completion<JSONDictionary> completion) {
    // The lambda captures nothing, so the queued scan holds no reference to this object; the
    // template adds the loading and the delivery.
    deserializeLater<JSONDictionary>(
        std::move(data), std::move(completion),
        [](JSONScanner& reader, JSONDictionary& result, JSONError& error) {
            return reader.scanJSONDictionary(&result, &error);
        });
}

void JSONDeserializer::deserializeAsArray(std::string data, Completion<JSONArray> completion) {
    deserializeLater<JSONArray>(std::move(data), std::move(completion),
                                [](JSONScanner& reader, JSONArray& result, JSONError& error) {
                                    return reader.scanJSONArray(&result, &error);
                                });
}

} // namespace json
