/*
 * Pins down the exact text that the JSON writers produce and the errors they report. The output
 * tests hand a JSONValue to written(), which runs a fresh JSONSerializer, and compare bytes; the
 * round-trip tests then feed those bytes to dictionaryWithJSONString and compare values. Failures
 * come from a foreign object, a number that is not finite, broken UTF-8 or too much nesting. The
 * later tests convert values on the way out through FilteringJSONSerializer, and the last one
 * covers the JSONSerialization functions.
 */
#include "support/json/JSONSerializer.h"
#include "support/json/DictionaryJSONReading.h"
#include "support/json/FilteringJSONSerializer.h"
#include "support/json/JSONSerialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace json {
namespace {

// An application object that the serializer cannot write by itself.
class Widget final : public JSONForeignObject {
public:
    [[nodiscard]] std::string className() const override { return "Widget"; }
    [[nodiscard]] std::string description() const override { return "<widget>"; }
};

JSONValue widget() {
    return JSONValue(std::make_shared<const Widget>());
}

// Members go in one at a time through set(), so they are written in the order of the list.
JSONDictionary dictionary(std::initializer_list<std::pair<const char*, JSONValue>> members) {
    JSONDictionary result;
    for (const auto& [key, value] : members) {
        result.set(key, value);
    }
    return result;
}

// A failed write is recorded with the serializer's own description but does not stop the test: the
// caller gets "<failed>", which no expected text here equals, so the comparison fails as well.
std::string written(const JSONValue& value) {
    JSONSerializer serializer;
    JSONError error;
    const std::optional<std::string> bytes = serializer.serializeObject(value, &error);
    EXPECT_TRUE(bytes.has_value()) << error.description;
    return bytes.value_or("<failed>");
}

struct OutputCase {
    JSONValue value;
    std::string expected;
};

class SerializerOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(SerializerOutput, IsExact) {
    EXPECT_EQ(written(GetParam().value), GetParam().expected);
}

// Some rows show rules that are easy to miss. 1e21 is written as 1.0e+21, with a fraction digit
// even before an exponent, while the decimal -1.5e3 is spelled out as -1500.0. A slash is escaped,
// but the bytes 0x07, 0x01 and 0x7F pass through as they are. The bytes ED A0 BD encode the
// surrogate D83D without its partner, so it leaves as an escape. JSONSerializedData is copied
// unchanged, which is why the space after its colon survives.
INSTANTIATE_TEST_SUITE_P(
    Table, SerializerOutput,
    ::testing::Values(
        OutputCase{JSONValue(), "null"}, OutputCase{true, "true"}, OutputCase{false, "false"},
        OutputCase{-7, "-7"},
        OutputCase{std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        OutputCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        OutputCase{0.1, "0.1"}, OutputCase{-2.5, "-2.5"}, OutputCase{1e21, "1.0e+21"},
        OutputCase{JSONDecimal::parse("3.250").value(), "3.25"},
        OutputCase{JSONDecimal::parse("-1.5e3").value(), "-1500.0"}, OutputCase{"", "\"\""},
        OutputCase{"a/b", "\"a\\/b\""},
        OutputCase{"q\"\\\b\f\n\r\t", "\"q\\\"\\\\\\b\\f\\n\\r\\t\""},
        OutputCase{"bell\a\x01\x7F", "\"bell\a\x01\x7F\""},
        OutputCase{"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        OutputCase{"lone \xED\xA0\xBD!", "\"lone \\ud83d!\""},
        OutputCase{JSONData{"raw/bytes"}, "\"raw\\/bytes\""}, OutputCase{JSONArray{}, "[]"},
        OutputCase{JSONDictionary{}, "{}"},
        OutputCase{JSONArray{1, "two", nullptr, JSONArray{false}}, "[1,\"two\",null,[false]]"},
        OutputCase{dictionary({{"z", 1}, {"a", JSONArray{true}}, {"k/\"", dictionary({})}}),
                   "{\"z\":1,\"a\":[true],\"k\\/\\\"\":{}}"},
        OutputCase{JSONValue(std::make_shared<const JSONSerializedData>("{\"pre\": 1}")),
                   "{\"pre\": 1}"}));

// Strings are searched several bytes at a time: a byte that needs an escape or a check is
// found at every place of strings of every length around the word size, in keys and values
// alike, and the output is the same as a byte-by-byte writer's.
TEST(SerializerOutputStrings, EveryPlaceOfEveryLength) {
    const auto escaped = [](const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
                break;
            }
        }
        return out + "\"";
    };
    // The first five entries need an escape. The others must come out unchanged: control bytes,
    // characters of two, three and four bytes, and the space, 0x20, which sits just above 0x1F.
    const std::string specials[] = {"\"",
                                    "\\",
                                    "/",
                                    "\n",
                                    "\t",
                                    "\x01",
                                    "\x1F",
                                    "\x7F",
                                    "\xC3\xA9",
                                    "\xE6\x97\xA5",
                                    "\xF0\x9F\x98\x80",
                                    " "};
    // With up to 20 letters plus a special of one to four bytes, the text crosses the 8 and 16
    // byte marks; at == length puts the special at the very end, and length 0 leaves it alone in
    // the string.
    for (std::size_t length = 0; length <= 20; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::string& special : specials) {
                std::string text;
                for (std::size_t n = 0; n < length; ++n) {
                    text += static_cast<char>('a' + n % 26);
                }
                text.insert(at, special);
                EXPECT_EQ(written(JSONValue(text)), escaped(text)) << length << " " << at;
                EXPECT_EQ(written(dictionary({{text.c_str(), 1}})), "{" + escaped(text) + ":1}")
                    << length << " " << at;
            }
            // A broken sequence fails wherever it is.
            std::string broken(length, 'x');
            // 0xC3 opens a two-byte character. It is followed either by an x, which is no
            // continuation byte, or by the end of the string, so the sequence is incomplete at
            // every position.
            broken.insert(at, "\xC3");
            JSONSerializer serializer;
            EXPECT_FALSE(serializer.serializeObject(JSONValue(broken), nullptr)) << length;
            EXPECT_FALSE(serializer.serializeObject(dictionary({{broken.c_str(), 1}}), nullptr))
                << length;
        }
    }
}

TEST(SerializerRoundTrip, ScannedDocumentsComeBackTheSame) {
    const std::string text = R"([{"name":"caf\u00e9","id":12,"lat":-33.8675,"neg":-4,)"
                             R"("tags":["a","b\/c"],"ok":true,"none":null,"e":"\ud83d\ude00"},[]])";
    const std::optional<JSONValue> value = dictionaryWithJSONString(text, nullptr);
    ASSERT_TRUE(value.has_value());
    const std::string bytes = written(*value);
    EXPECT_EQ(bytes, "[{\"name\":\"caf\xC3\xA9\",\"id\":12,\"lat\":-33.8675,\"neg\":-4,"
                     "\"tags\":[\"a\",\"b\\/c\"],\"ok\":true,\"none\":null,"
                     "\"e\":\"\xF0\x9F\x98\x80\"},[]]");
    EXPECT_EQ(dictionaryWithJSONString(bytes, nullptr), value);
}

// A number that is not an integer is written so that it reads back as a decimal of the same
// value, never as an integer.
TEST(SerializerRoundTrip, FractionalNumbersReadBackAsDecimals) {
    // A double and a decimal made from the same digits can be written differently. At this size
    // doubles lie 16 apart, so 123456789012345678.0 is held and written as 123456789012345680.0,
    // while the decimal keeps its digits. Negative zero keeps its sign as a double but not as a
    // decimal, and exponents read e+300 for one and e300 for the other.
    const struct {
        JSONValue value;
        std::string text;
    } cases[] = {
        {1.0, "1.0"},
        {1e300, "1.0e+300"},
        {-0.0, "-0.0"},
        {1e-300, "1.0e-300"},
        {123456789012345678.0, "123456789012345680.0"},
        {-2.5e-7, "-2.5e-07"},
        {JSONDecimal::parse("1.0").value(), "1.0"},
        {JSONDecimal::parse("1.0e300").value(), "1.0e300"},
        {JSONDecimal::parse("-0.0").value(), "0.0"},
        {JSONDecimal::parse("1e-300").value(), "1.0e-300"},
        {JSONDecimal::parse("123456789012345678.0").value(), "123456789012345678.0"},
        {JSONDecimal::parse("-4.2e1").value(), "-42.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = written(c.value);
        EXPECT_EQ(bytes, c.text);
        const std::optional<JSONValue> read = dictionaryWithJSONString(bytes, nullptr);
        ASSERT_TRUE(read.has_value());
        const JSONDecimal* decimal = read->asDecimal();
        ASSERT_NE(decimal, nullptr) << "read back as " << kindName(read->kind());
        // The row's own kind picks the comparison. For a double, exact equality shows that the
        // written digits lead back to the same number; the sign of -0.0 is covered by the text
        // check alone, as -0.0 == 0.0.
        if (const double* number = c.value.asDouble()) {
            EXPECT_EQ(decimal->toDouble(), *number);
        } else {
            EXPECT_EQ(*decimal, *c.value.asDecimal());
        }
    }
}

TEST(SerializerErrors, NamesTheTypeOrTheEnclosingObject) {
    // What the description names depends on where the failure happens. A value that fails by
    // itself is named by its type; one inside a container is reported through the outermost
    // container, printed in full. In the last row the widget sits in an array inside a dictionary,
    // and it is the dictionary that appears. The printed form is not JSON: arrays use parentheses
    // and members end with a semicolon.
    const struct {
        JSONValue value;
        std::string description;
    } cases[] = {
        {widget(), "Cannot serialize data of type 'Widget'"},
        {std::numeric_limits<double>::quiet_NaN(), "Cannot serialize data of type 'Double'"},
        {std::numeric_limits<double>::infinity(), "Cannot serialize data of type 'Double'"},
        {"bad \xFF byte", "Cannot serialize data of type 'String'"},
        {JSONData{"\xC3"}, "Cannot serialize data of type 'Data'"},
        {JSONArray{1, widget()}, "Could not serialize object '(1, <widget>)'"},
        {dictionary({{"a", JSONArray{widget()}}}),
         "Could not serialize object '{a = (<widget>); }'"},
    };
    for (const auto& c : cases) {
        JSONSerializer serializer;
        JSONError error;
        EXPECT_FALSE(serializer.serializeObject(c.value, &error).has_value());
        EXPECT_EQ(error.domain, "TODO_DOMAIN");
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.description, c.description);
    }
}

TEST(SerializerOutput, KeysAndStringsOfEveryShortLength) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string key;
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            key += static_cast<char>('a' + i % 26);
            text += static_cast<char>('A' + i % 26);
        }
        EXPECT_EQ(written(dictionary({{key.c_str(), text}, {"x", JSONArray{text}}})),
                  "{\"" + key + "\":\"" + text + "\",\"x\":[\"" + text + "\"]}")
            << n;
    }
}

TEST(SerializerErrors, TypedCallsAndValidity) {
    JSONSerializer serializer;
    JSONError error;
    EXPECT_EQ(serializer.serializeNull(&error), "null");
    EXPECT_EQ(serializer.serializeNumber(JSONValue(5u), &error), "5");
    // The typed call goes by kind, not content: the string "5" is refused as a number although its
    // text is numeric.
    EXPECT_FALSE(serializer.serializeNumber(JSONValue("5"), &error).has_value());
    EXPECT_EQ(error.description, "Cannot serialize data of type 'String'");
    EXPECT_EQ(serializer.serializeString("/", &error), "\"\\/\"");
    EXPECT_EQ(serializer.serializeArray(JSONArray{1, 2}, &error), "[1,2]");
    EXPECT_FALSE(serializer.serializeArray(JSONArray{widget()}, &error).has_value());
    EXPECT_EQ(error.description, "Could not serialize object '(<widget>)'");
    EXPECT_EQ(serializer.serializeDictionary(dictionary({{"k", "v"}}), &error), "{\"k\":\"v\"}");
    EXPECT_EQ(serializer.serializeObject(JSONValue(7), nullptr), "7") << "a failure is forgotten";

    EXPECT_TRUE(JSONSerializer::isValidJSONObject(JSONArray{widget()})) << "not searched";
    EXPECT_TRUE(JSONSerializer::isValidJSONObject(
        JSONValue(std::make_shared<const JSONSerializedData>("1"))));
    EXPECT_FALSE(JSONSerializer::isValidJSONObject(widget()));
}

TEST(SerializerNesting, DeepTreesFailInsteadOfOverflowing) {
    JSONValue value = 1;
    // Puts 1 inside exactly kMaximumNestingDepth arrays. That depth must still be written, and the
    // one extra array added below must fail.
    for (std::size_t i = 0; i < JSONSerializer::kMaximumNestingDepth; ++i) {
        value = JSONValue(JSONArray{std::move(value)});
    }
    JSONSerializer serializer;
    EXPECT_TRUE(serializer.serializeObject(value, nullptr).has_value());
    value = JSONValue(JSONArray{std::move(value)});
    JSONError error;
    EXPECT_FALSE(serializer.serializeObject(value, &error).has_value());
    EXPECT_EQ(error.description.rfind("Could not serialize object '(((", 0), 0u);
}

TEST(FilteringSerializer, ConvertsValuesAtEveryLevel) {
    // A test looks at a value and returns a name or nullopt; the converter stored under that name
    // supplies what is written instead. The name is the only link between the two, so both must
    // spell it alike.
    FilteringJSONSerializer serializer;
    serializer.addTest([](const JSONValue& object) -> std::optional<std::string> {
        if (object.asObject() != nullptr) {
            return "widget";
        }
        return std::nullopt;
    });
    serializer.addTest([](const JSONValue& object) -> std::optional<std::string> {
        if (object.asDecimal() != nullptr) {
            return "decimal";
        }
        return std::nullopt;
    });
    serializer.addConverter([](const JSONValue&) { return std::optional<JSONValue>("W"); },
                            "widget");
    serializer.addConverter(
        [](const JSONValue& object) {
            // Data from a converter is written as it is, not quoted and escaped as the plain
            // serializer does with JSONData, so the converter adds the quotes itself. The decimal
            // 1.50 becomes the five bytes "1.5".
            return std::optional<JSONValue>(JSONData{"\"" + object.asDecimal()->toString() + "\""});
        },
        "decimal");
    const JSONValue value =
        JSONArray{widget(), dictionary({{"price", JSONDecimal::parse("1.50").value()}}), 3};
    EXPECT_EQ(serializer.serializeObject(value, nullptr), "[\"W\",{\"price\":\"1.5\"},3]");

    // A later converter of the same name replaces the earlier one.
    serializer.addConverter([](const JSONValue&) { return std::optional<JSONValue>(0); }, "widget");
    EXPECT_EQ(serializer.serializeObject(widget(), nullptr), "0");
    EXPECT_EQ(serializer.convertersByName().size(), 2u);
    EXPECT_EQ(serializer.tests().size(), 2u);
}

TEST(FilteringSerializer, FallsBackWhenAConversionCannotBeWritten) {
    FilteringJSONSerializer serializer;
    serializer.addTest([](const JSONValue&) { return std::optional<std::string>("any"); });
    serializer.addTest([](const JSONValue&) { return std::optional<std::string>("unknown"); });
    serializer.addConverter([](const JSONValue&) { return std::optional<JSONValue>(widget()); },
                            "any");
    // The conversion fails to write, so the value itself is written.
    EXPECT_EQ(serializer.serializeObject(JSONArray{1, "a"}, nullptr), "[1,\"a\"]");
    JSONError error;
    EXPECT_FALSE(serializer.serializeObject(widget(), &error).has_value());
    EXPECT_EQ(error.description, "Cannot serialize data of type 'Widget'");
}

TEST(FilteringSerializer, AConverterThatNestsItselfIsBounded) {
    FilteringJSONSerializer serializer;
    serializer.addTest([](const JSONValue& object) {
        return object.asObject() != nullptr ? std::optional<std::string>("wrap") : std::nullopt;
    });
    // The array returned still holds the widget, which matches the test again, so each conversion
    // calls for another one level deeper. The call has to give up, and the error then describes
    // the original widget, not the arrays.
    serializer.addConverter(
        [](const JSONValue& object) { return std::optional<JSONValue>(JSONArray{object}); },
        "wrap");
    JSONError error;
    EXPECT_FALSE(serializer.serializeObject(widget(), &error).has_value());
    EXPECT_EQ(error.description, "Cannot serialize data of type 'Widget'");
}

TEST(JSONSerializationFacade, WritesAndReads) {
    std::ostringstream stream;
    EXPECT_EQ(JSONSerialization::writeJSONObject(JSONArray{1, "x"}, stream, 0, nullptr), 7);
    EXPECT_EQ(stream.str(), "[1,\"x\"]");
    JSONError error;
    EXPECT_EQ(JSONSerialization::writeJSONObject(widget(), stream, 0, &error), -1);
    EXPECT_EQ(error.code, -1);
    // A failed write leaves the stream as it was, with only the text of the first call.
    EXPECT_EQ(stream.str(), "[1,\"x\"]");

    EXPECT_EQ(JSONSerialization::dataWithJSONObject(JSONArray{true}, 0, nullptr), "[true]");
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(widget()));
    // The expected element is 1u because the scanner reads a non-negative integer as unsigned, and
    // a signed 1 would not compare equal.
    EXPECT_EQ(JSONSerialization::JSONObjectWithData("[1]", 0, nullptr), JSONValue(JSONArray{1u}));
    std::istringstream input("[1]");
    EXPECT_FALSE(JSONSerialization::JSONObjectWithStream(input, 0, nullptr).has_value());
}

} // namespace
} // namespace json
