/*
 * Exercises reading JSON text through JSONDeserializer and the dictionaryWith functions, from raw
 * bytes to a value or an error. The synchronous calls return an optional and fill a JSONError. The
 * asynchronous ones hand both to a completion, driven here by a queue that runs only when the test
 * pumps it. Empty input gives one particular error on these routes, so its checks sit in a shared
 * helper.
 */
#include "support/json/JSONDeserializer.h"
#include "support/json/DictionaryJSONReading.h"
#include "tests/support/PumpableMainQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace json {
namespace {

void expectNothingToDeserialize(const JSONError& error) {
    EXPECT_EQ(error.domain, "JSONDeserializerErrorDomain");
    EXPECT_EQ(error.code, -11);
    EXPECT_EQ(error.description, "");
    EXPECT_FALSE(error.scanLocation.has_value());
}

TEST(JSONDeserializer, ReadsTheFirstValueOfAnyKind) {
    JSONDeserializer deserializer;
    JSONError error;
    // Reading stops after the first complete value, so the text after the closing bracket is no
    // error.
    EXPECT_EQ(deserializer.deserialize("[{\"name\":\"ok\"}] trailing", &error),
              JSONValue(JSONArray{[] {
                  JSONDictionary member;
                  member.set("name", "ok");
                  return JSONValue(member);
              }()}));
    EXPECT_EQ(deserializer.deserialize("\"text\"", &error), JSONValue("text"));
    EXPECT_FALSE(deserializer.deserialize("", &error).has_value());
    expectNothingToDeserialize(error);
    // After 1 the array needs a comma or a closing bracket; the 2 is neither, so the array counts
    // as not terminated.
    EXPECT_FALSE(deserializer.deserialize("[1 2]", &error).has_value());
    EXPECT_EQ(error.code, -204);
}

TEST(JSONDeserializer, SettingsReachTheScanner) {
    JSONDeserializer deserializer;
    // With no null object the null element is dropped, which leaves an array of one. The lone E9
    // byte is not valid UTF-8, so it is read as Latin-1 and stored as the two bytes C3 A9.
    deserializer.setNullObject(std::nullopt);
    deserializer.setAllowedEncoding(StringEncoding::ISOLatin1);
    EXPECT_EQ(deserializer.deserialize("[null, \"\xE9\"]", nullptr),
              JSONValue(JSONArray{"\xC3\xA9"}));
    EXPECT_EQ(deserializer.scanner().allowedEncoding(), StringEncoding::ISOLatin1);
}

TEST(JSONDeserializer, TypedTopLevel) {
    JSONDeserializer deserializer;
    JSONError error;
    EXPECT_TRUE(deserializer.deserializeAsDictionary("{\"a\":1}", &error).has_value());
    EXPECT_FALSE(deserializer.deserializeAsDictionary("[1]", &error).has_value());
    EXPECT_EQ(error.code, -101);
    EXPECT_EQ(deserializer.deserializeAsArray("[1]", &error), JSONArray{1u});
    EXPECT_FALSE(deserializer.deserializeAsArray("{}", &error).has_value());
    EXPECT_EQ(error.code, -201);
    EXPECT_FALSE(deserializer.deserializeAsArray("", &error).has_value());
    expectNothingToDeserialize(error);
}

TEST(JSONDeserializer, AsynchronousCallsCompleteOnTheMainQueue) {
    qvtest::PumpableMainQueue queue;
    int calls = 0;
    std::optional<JSONDictionary> dictionary;
    std::optional<JSONError> failure;
    {
        // The deserializer goes out of scope before the queue is pumped. The queued work must
        // therefore hold its own input and settings: the result has one member, not two, because
        // dropping nulls still applies.
        JSONDeserializer deserializer(queue);
        deserializer.setNullObject(std::nullopt);
        deserializer.deserializeAsDictionary(
            "{\"a\":null,\"b\":2}",
            [&](std::optional<JSONDictionary> result, std::optional<JSONError> error) {
                ++calls;
                dictionary = std::move(result);
                failure = std::move(error);
            });
    }
    EXPECT_EQ(calls, 0);
    // Only the scan is queued at first. Running it queues the completion, so one pending item
    // becomes two run by the pump.
    EXPECT_EQ(queue.pending(), 1u);
    EXPECT_EQ(queue.pump(), 2) << "the scan, then the completion";
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(dictionary.has_value());
    EXPECT_EQ(dictionary->size(), 1u);
    EXPECT_FALSE(failure.has_value());

    JSONDeserializer deserializer(queue);
    std::optional<JSONArray> array;
    deserializer.deserializeAsArray(
        "{}", [&](std::optional<JSONArray> result, std::optional<JSONError> error) {
            ++calls;
            array = std::move(result);
            failure = std::move(error);
        });
    queue.pump();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(array.has_value());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, -201);
}

TEST(JSONDeserializer, AsynchronousCallWithNoDataCompletesAtOnce) {
    qvtest::PumpableMainQueue queue;
    JSONDeserializer deserializer(queue);
    int calls = 0;
    // With empty input there is nothing to scan, so the completion runs before the call returns
    // and the queue stays empty.
    deserializer.deserializeAsDictionary(
        "", [&](std::optional<JSONDictionary> result, std::optional<JSONError> error) {
            ++calls;
            EXPECT_FALSE(result.has_value());
            ASSERT_TRUE(error.has_value());
            expectNothingToDeserialize(*error);
        });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(queue.pending(), 0u);
}

TEST(DictionaryJSONReading, ReturnsTheTopLevelValueOrNone) {
    JSONError error;
    const std::optional<JSONValue> reply =
        dictionaryWithJSONString("[{\"name\":\"error\",\"value\":{\"code\":17}}]", &error);
    ASSERT_TRUE(reply.has_value());
    ASSERT_NE(reply->asArray(), nullptr);
    const JSONValue* value = (*reply->asArray())[0].asDictionary()->find("value");
    EXPECT_EQ(*value->asDictionary()->find("code"), JSONValue(17u));

    EXPECT_FALSE(dictionaryWithJSONString("", &error).has_value());
    expectNothingToDeserialize(error);
    // Clearing the error first lets the zero code below show that the call wrote nothing to it.
    error = JSONError{};
    EXPECT_FALSE(dictionaryWithJSONString("nul", &error).has_value());
    EXPECT_EQ(error.code, 0) << "no object, and no error either";
    // The length is given because the text holds NUL bytes: these four bytes are an empty object
    // in little-endian UTF-16.
    EXPECT_EQ(dictionaryWithJSONData(std::string("{\0}\0", 4), nullptr),
              JSONValue(JSONDictionary{}));
}

} // namespace
} // namespace json
