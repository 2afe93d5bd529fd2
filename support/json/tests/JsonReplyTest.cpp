/*
 * Covers the helpers that read API replies through jsoncpp: Parse turns text into a tree or an
 * error message, the Get functions take one member of a given type, and ReadApiReply gives a name,
 * a value and a well-formed flag in one call. Bad text or a member of the wrong type must not
 * throw or assert; the caller sees a failure, a null pointer or its own fallback. WriteCompact
 * goes the other way, from tree to text, and is checked at the end.
 */
#include "support/json/JsonReply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

Json::Value ParseOk(std::string_view text) {
    Json::Value root;
    std::string error;
    EXPECT_TRUE(json::Parse(text, root, error)) << error;
    return root;
}

TEST(JsonReplyParse, ReadsAReplyArray) {
    const Json::Value root = ParseOk(R"([{"name":"error","value":{"message":"Nope","code":17}}])");
    const Json::Value* first = json::Element(root, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(json::GetString(*first, "name", "error"), "error");
    const Json::Value* value = json::GetObject(*first, "value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(json::GetString(*value, "message"), "Nope");
    EXPECT_EQ(json::GetInt(*value, "code"), 17);
}

TEST(JsonReplyParse, FailureCarriesTheParserMessageAndLeavesNull) {
    // Starts as 5 so that the null found afterwards can only come from Parse clearing the tree.
    Json::Value root = Json::Value(5);
    std::string error;
    EXPECT_FALSE(json::Parse(R"([{"name": })", root, error));
    EXPECT_TRUE(root.isNull());
    EXPECT_NE(error.find("Line 1"), std::string::npos) << error;
    EXPECT_FALSE(json::Parse("", root, error));
    EXPECT_FALSE(error.empty());
}

// The middle text is balanced and valid by grammar, so depth alone makes it fail; the other two
// never close. The reply built from each still has the name error and carries the parse message.
TEST(JsonReplyParse, NestingPastTheParserLimitIsAFailureNotAnException) {
    // jsoncpp gives up past its stack limit by throwing; a peer's text must not reach that.
    for (const std::string& deep :
         {std::string(100000, '['), std::string(5000, '[') + std::string(5000, ']'),
          "[{\"name\":" + std::string(20000, '[')}) {
        Json::Value root = Json::Value(5);
        std::string error;
        EXPECT_FALSE(json::Parse(deep, root, error));
        EXPECT_TRUE(root.isNull());
        EXPECT_FALSE(error.empty());
        const json::ApiReply reply = json::ReadApiReply(deep);
        EXPECT_FALSE(reply.wellFormed);
        EXPECT_EQ(reply.name, "error");
        EXPECT_FALSE(reply.parseError.empty());
    }
}

TEST(JsonReplyTypes, NullIsNeitherObjectNorArray) {
    // jsoncpp lets a null value be indexed like an empty container, so the helpers have to tell
    // null from a real object or array.
    const Json::Value null;
    EXPECT_FALSE(json::IsObject(null));
    EXPECT_FALSE(json::IsArray(null));
    EXPECT_EQ(json::Member(null, "a"), nullptr);
    EXPECT_EQ(json::Element(null, 0), nullptr);
    const Json::Value root = ParseOk(R"({"value":null,"list":null})");
    EXPECT_EQ(json::GetObject(root, "value"), nullptr);
    EXPECT_EQ(json::GetArray(root, "list"), nullptr);
}

TEST(JsonReplyTypes, ContainersAreReadOnlyAsThemselves) {
    const Json::Value root = ParseOk(R"({"o":{"x":1},"a":[1,2],"s":"t"})");
    EXPECT_NE(json::GetObject(root, "o"), nullptr);
    EXPECT_EQ(json::GetObject(root, "a"), nullptr);
    EXPECT_NE(json::GetArray(root, "a"), nullptr);
    EXPECT_EQ(json::GetArray(root, "o"), nullptr);
    EXPECT_EQ(json::GetObject(root, "s"), nullptr);
    const Json::Value* array = json::GetArray(root, "a");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(json::Element(*array, 2), nullptr);
    // Members of an array or a scalar read as absent instead of asserting.
    EXPECT_EQ(json::GetInt(*array, "x", -1), -1);
    EXPECT_EQ(json::GetString(root["s"], "x", "d"), "d");
}

// Each member of this object is read with every reader; a table row says what comes back.
TEST(JsonReplyTypes, MembersOfUnexpectedTypeReadAsAbsent) {
    const Json::Value root = ParseOk(R"({
        "int": 42, "neg": -7, "big": 5000000000, "real": 2.5, "whole": 3.0,
        "t": true, "f": false, "text": "12", "null": null, "obj": {}, "arr": []
    })");
    // Numbers convert only when the target can hold them: 3.0 reads as the integer 3 but 2.5 does
    // not, 5000000000 is too large for int, and -7 is refused as unsigned, giving 99. The members
    // true and false read as 1 and 0. Text is not parsed as a number, so "12" gives the numeric
    // fallbacks, and numbers are not turned into text.
    struct Row {
        const char* name;
        int asInt;
        std::int64_t asInt64;
        unsigned asUInt;
        double asDouble;
        bool asBool;
        const char* asString;
    };
    // Fallbacks: int -1, int64 -1, unsigned 99, double -1.5, bool "fb", string "dflt".
    const Row rows[] = {
        {"int", 42, 42, 42, 42.0, true, "dflt"},
        {"neg", -7, -7, 99, -7.0, true, "dflt"},
        {"big", -1, 5000000000LL, 99, 5000000000.0, true, "dflt"},
        {"real", -1, -1, 99, 2.5, true, "dflt"},
        {"whole", 3, 3, 3, 3.0, true, "dflt"},
        {"t", 1, 1, 1, 1.0, true, "dflt"},
        {"f", 0, 0, 0, 0.0, false, "dflt"},
        {"text", -1, -1, 99, -1.5, true, "12"},
        {"null", -1, -1, 99, -1.5, true, "dflt"},
        {"obj", -1, -1, 99, -1.5, true, "dflt"},
        {"arr", -1, -1, 99, -1.5, true, "dflt"},
        {"missing", -1, -1, 99, -1.5, true, "dflt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(json::GetInt(root, row.name, -1), row.asInt);
        EXPECT_EQ(json::GetInt64(root, row.name, -1), row.asInt64);
        EXPECT_EQ(json::GetUInt(root, row.name, 99), row.asUInt);
        EXPECT_DOUBLE_EQ(json::GetDouble(root, row.name, -1.5), row.asDouble);
        // The bool fallback is true, so a false only comes from the member itself.
        EXPECT_EQ(json::GetBool(root, row.name, true), row.asBool);
        EXPECT_EQ(json::GetString(root, row.name, "dflt"), row.asString);
    }
}

TEST(JsonReplyTypes, IntegerRangesAreChecked) {
    const Json::Value root = ParseOk(R"({"max":9223372036854775807,"min":-9223372036854775808,
        "umax":18446744073709551615,"over":1e30,"i32max":2147483647,"i32over":2147483648})");
    // This value has no exact double, so it survives only if integers are read without passing
    // through one.
    EXPECT_EQ(json::GetInt64(root, "max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(json::GetInt64(root, "min"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(json::GetInt64(root, "umax", 5), 5);
    EXPECT_EQ(json::GetUInt64(root, "umax"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(json::GetUInt64(root, "min", 5), 5U);
    EXPECT_EQ(json::GetInt64(root, "over", 5), 5);
    EXPECT_EQ(json::GetInt(root, "i32max"), 2147483647);
    EXPECT_EQ(json::GetInt(root, "i32over", 5), 5);
    // 2147483648 is one more than the largest int but fits in unsigned, so the same member falls
    // back above and is read here.
    EXPECT_EQ(json::GetUInt(root, "i32over"), 2147483648U);
}

TEST(JsonReplyApi, ReadsNameAndValueOfTheFirstElement) {
    struct Case {
        const char* text;
        bool wellFormed;
        const char* name;
        bool hasValue;
    };
    // A reply is well formed when its first element is an object, even without a usable name or
    // value. The name falls back to error when it is missing, is not a string, or the reply is not
    // well formed, as with the bare object holding success. A value that is not an object is
    // treated as absent, and elements after the first are ignored.
    const Case cases[] = {
        {R"([{"name":"success","value":{"id":5}}])", true, "success", true},
        {R"([{"value":{"message":"m","code":3}}])", true, "error", true},
        {R"([{"name":7,"value":null}])", true, "error", false},
        {R"([{"name":"success","value":[1]}, {"name":"x"}])", true, "success", false},
        {R"([])", false, "error", false},
        {R"([null])", false, "error", false},
        {R"({"name":"success"})", false, "error", false},
        {R"([{"name":)", false, "error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const json::ApiReply reply = json::ReadApiReply(c.text);
        EXPECT_EQ(reply.wellFormed, c.wellFormed);
        EXPECT_EQ(reply.name, c.name);
        EXPECT_EQ(json::IsObject(reply.value), c.hasValue);
    }
    const json::ApiReply error = json::ReadApiReply(R"([{"value":{"message":"m","code":3}}])");
    EXPECT_EQ(json::GetString(error.value, "message"), "m");
    EXPECT_EQ(json::GetInt(error.value, "code"), 3);
    EXPECT_FALSE(json::ReadApiReply("nope").parseError.empty());
}

TEST(JsonReplyWrite, CompactTextWithNewline) {
    Json::Value body(Json::objectValue);
    body["group"] = Json::Int64{12345678901};
    body["name"] = "caf\xC3\xA9";
    body["list"] = Json::Value(Json::arrayValue);
    body["list"].append(1);
    // jsoncpp orders members by name, so list comes before name although it was added last. The
    // accented letter stays as two UTF-8 bytes instead of becoming an escape, and a newline ends
    // the text.
    EXPECT_EQ(json::WriteCompact(body),
              "{\"group\":12345678901,\"list\":[1],\"name\":\"caf\xC3\xA9\"}\n");
}

} // namespace
