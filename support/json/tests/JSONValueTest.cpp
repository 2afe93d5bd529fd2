/*
 * Exercises the value types under the JSON code: strings, arrays, dictionaries and boxed kinds are
 * copied, moved, compared and taken apart, some built by hand and some scanned from text through
 * read(). Several tests turn on ownership: a value moved out of a tree, or a copy that shares its
 * text, must stay whole once the source is gone. The last tests check that a scanner recovers from
 * a failed document and that two ways of reading the same text agree.
 */
#include "support/json/JSONValue.h"
#include "support/json/DictionaryJSONReading.h"
#include "support/json/JSONScanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace json {
namespace {

// Each call uses its own scanner. If the scan fails, the failure is recorded with the text and its
// error, and a null value comes back.
JSONValue read(const std::string& text) {
    JSONScanner scanner;
    scanner.setData(text);
    std::optional<JSONValue> value;
    JSONError error;
    EXPECT_TRUE(scanner.scanJSONObject(&value, &error)) << text << ": " << error.description;
    return value.value_or(JSONValue());
}

// Texts on both sides of the inline size, one with a zero byte inside.
const std::string kTexts[] = {
    "",
    "fourteen bytes",
    "fifteen bytes!!",
    std::string("zero\0inside 15", 15),
    "sixteen bytes!!!",
    "a text long enough to need a block of its own",
};

TEST(JSONString, KeepsEveryTextWhole) {
    for (const std::string& text : kTexts) {
        const JSONValue value(text);
        ASSERT_NE(value.asString(), nullptr) << text;
        const JSONString& string = *value.asString();
        EXPECT_EQ(string.size(), text.size()) << text;
        EXPECT_EQ(string, text);
        EXPECT_EQ(std::string(string), text);
        EXPECT_EQ(string.c_str()[text.size()], '\0') << "terminated: " << text;

        JSONValue copy = value;
        EXPECT_EQ(copy, value);
        JSONValue moved = std::move(copy);
        EXPECT_EQ(moved, value);
        EXPECT_TRUE(copy.isNull()) << "moved from";

        // Moving the string out of a value is not the same as moving the value: copy became null
        // above, while moved still holds a string, now empty.
        JSONString taken = std::move(*moved.asString());
        EXPECT_EQ(taken, text);
        EXPECT_TRUE(moved.asString()->empty()) << "a string moved out leaves an empty one";
    }
}

TEST(JSONString, ReadsKeysAndValuesOfEverySize) {
    for (const std::string& text : kTexts) {
        if (text.find('\0') != std::string::npos) {
            continue;
        }
        // Plain, and with escapes that shorten it by one byte per escape.
        const std::string escaped = "\\u0041" + text + "\\n";
        // Each escape is longer than what it stands for, six bytes for the A and two for the
        // newline, so the size in the document differs from the size kept: a fourteen-byte text
        // takes 22 bytes here and is stored as 16.
        const JSONValue value = read("{\"" + text + "\": \"" + text + "\", \"" + escaped +
                                     "\": [\"" + escaped + "\"]}");
        const JSONDictionary& members = *value.asDictionary();
        ASSERT_EQ(members.size(), 2u) << text;
        EXPECT_EQ(*members.find(text), JSONValue(text));
        EXPECT_EQ(*members.find("A" + text + "\n"), JSONValue(JSONArray{"A" + text + "\n"}));
    }
}

TEST(JSONString, FindsEscapesAndTheEndAtEveryPlace) {
    for (std::size_t n = 0; n < 40; ++n) {
        const std::string before(n, 'x');
        EXPECT_EQ(read("[\"" + before + "\"]"), JSONValue(JSONArray{before})) << n;
        EXPECT_EQ(read("[\"" + before + "\\\"yy\"]"), JSONValue(JSONArray{before + "\"yy"})) << n;
    }
}

TEST(JSONValue, TakesAPartOfItselfWithoutLosingIt) {
    JSONValue tree = read(R"([{"name": "a name longer than fifteen", "list": [1, 2]}, 3])");
    JSONValue first = (*tree.asArray())[0];
    // The right side lives inside the left side. It has to be taken out before the old tree is
    // released, or the assignment would read freed memory.
    tree = std::move((*tree.asArray())[0]);
    EXPECT_EQ(tree, first);

    tree = std::move(*tree.asDictionary()->find("list"));
    EXPECT_EQ(tree, JSONValue(JSONArray{1u, 2u}));

    JSONValue outer(JSONArray{JSONArray{"inner text that is long"}});
    *outer.asArray() = std::move(*(*outer.asArray())[0].asArray());
    EXPECT_EQ(outer, JSONValue(JSONArray{"inner text that is long"}));
}

TEST(JSONArray, GrowsWithItsOwnElements) {
    JSONArray list{"an element long enough for a block"};
    for (int n = 0; n < 20; ++n) {
        // Both calls pass an element of the list itself. When the list has to grow, that element
        // must be read before its old storage goes. One element plus twenty rounds of two gives
        // 41.
        list.push_back(list[0]);
        list.emplace_back(list.back());
    }
    ASSERT_EQ(list.size(), 41u);
    for (const JSONValue& element : list) {
        EXPECT_EQ(element, list.front());
    }
    list.pop_back();
    EXPECT_EQ(list.size(), 40u);
    const JSONArray copy = list;
    EXPECT_EQ(copy, list);
}

TEST(JSONValue, CopiesAndComparesBoxedKinds) {
    const auto object = std::make_shared<JSONSerializedData>("[1]");
    const JSONValue values[] = {JSONDecimal::parse("1.50").value(), JSONData{"raw"},
                                std::shared_ptr<const JSONForeignObject>(object)};
    for (const JSONValue& value : values) {
        const JSONValue copy = value;
        EXPECT_EQ(copy, value);
        EXPECT_EQ(copy.kind(), value.kind());
    }
    EXPECT_EQ(values[2].asObject(), object.get()) << "the object is shared, not copied";
    EXPECT_FALSE(JSONValue(1) == JSONValue(1u)) << "signed and unsigned stay apart";
}

TEST(JSONDictionary, KeepsItsRulesPastTheIndexSize) {
    JSONDictionary members;
    for (int n = 0; n < 40; ++n) {
        // set() returns true for a new key and false when it replaces a value; a replaced member
        // keeps its place, so number 3 is still at index 3.
        EXPECT_TRUE(members.set("key number " + std::to_string(n), n));
    }
    EXPECT_FALSE(members.set("key number 3", "replaced"));
    const JSONDictionary copy = members;
    ASSERT_EQ(copy.size(), 40u);
    EXPECT_EQ(*copy.find("key number 3"), JSONValue("replaced"));
    EXPECT_EQ(*copy.find("key number 39"), JSONValue(39));
    EXPECT_EQ(copy.begin()[3].first, "key number 3") << "first place kept";
    EXPECT_EQ(copy.find("key number 40"), nullptr);
    EXPECT_EQ(copy, members);
}

TEST(JSONDictionary, ReadKeysFollowTheRulesInEveryList) {
    struct Case {
        const char* text;
        JSONValue expected;
    };
    auto members = [](std::initializer_list<std::pair<const char*, JSONValue>> list) {
        JSONDictionary result;
        for (const auto& [key, value] : list) {
            result.set(key, value);
        }
        return JSONValue(std::move(result));
    };
    // A repeated key keeps the last value, whatever keys the previous sibling had. In the third
    // text the second ab stands where the sibling had abc, so matching by prefix alone would store
    // the 2 under the wrong key.
    const Case cases[] = {
        // Siblings with the same keys, then one with as many keys but a repeated one.
        {R"([{"a": 1, "b": 2}, {"a": 3, "b": 4}, {"a": 5, "a": 6}])",
         JSONArray{members({{"a", 1u}, {"b", 2u}}), members({{"a", 3u}, {"b", 4u}}),
                   members({{"a", 6u}})}},
        {R"([{"long key, sixteen": 1, "b": 2}, {"long key, sixteen": 3, "long key, sixteen": 4}])",
         JSONArray{members({{"long key, sixteen", 1u}, {"b", 2u}}),
                   members({{"long key, sixteen", 4u}})}},
        {R"([{"ab": 1, "abc": 2}, {"ab": 1, "ab": 2}])",
         JSONArray{members({{"ab", 1u}, {"abc", 2u}}), members({{"ab", 2u}})}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.text), c.expected) << c.text;
    }

    std::string many = "{";
    for (int n = 0; n < 40; ++n) {
        many += "\"k" + std::to_string(n) + "\": " + std::to_string(n) + ", ";
    }
    // The document lists 41 members, but k0 comes twice, so 40 remain: k0 stays first and takes
    // the last value.
    many += "\"k0\": \"last\"}";
    const JSONValue value = read(many);
    ASSERT_EQ(value.asDictionary()->size(), 40u);
    EXPECT_EQ(value.asDictionary()->begin()->first, "k0");
    EXPECT_EQ(*value.asDictionary()->find("k0"), JSONValue("last"));
}

TEST(JSONString, LongTextsSharedByCopiesOutliveEachOther) {
    JSONValue list = read(R"([{"a key past fifteen bytes": 1}, {"a key past fifteen bytes": 2}])");
    JSONValue second = std::move((*list.asArray())[1]);
    // Drops the tree that the key was read into, and the next line scans a new one, so second must
    // keep its key text alive on its own.
    list = JSONValue();
    list = read(R"([{"a key past fifteen bytes": 3}])");
    EXPECT_EQ(second.asDictionary()->begin()->first, "a key past fifteen bytes");

    JSONString text("a text that the copies share");
    JSONString copy = text;
    text = "replaced";
    EXPECT_EQ(copy, "a text that the copies share");
    EXPECT_EQ(text, "replaced");
}

TEST(JSONScanner, AFailureDeepInsideLeavesNothingBehind) {
    JSONScanner scanner;
    // The text ends with four containers still open and long strings already read, so the failure
    // has to discard parts at several levels.
    scanner.setData(R"([{"a key longer than fifteen": "a value longer than fifteen"},)"
                    R"( [1, "another long string value", {"x": [)");
    std::optional<JSONValue> value;
    JSONError error;
    EXPECT_FALSE(scanner.scanJSONObject(&value, &error));
    EXPECT_FALSE(value.has_value());
    // The scanner reads the next data as if nothing had happened.
    scanner.setData(R"({"k": ["v"]})");
    EXPECT_TRUE(scanner.scanJSONObject(&value, &error));
    EXPECT_EQ(value, JSONValue(read(R"({"k": ["v"]})")));
}

TEST(DictionaryJSONReading, ReadsTextInPlaceAsItReadsACopy) {
    // Two broken documents, plain UTF-8, UTF-16 without a mark (its length is given because of the
    // zero bytes), and a UTF-16 mark followed by three bytes. The test does not say which succeed,
    // just that both calls give the same value, code and location.
    const std::string texts[] = {R"([1, {"a" 2}])", R"({"a": [1, 2}")", "[\"caf\xC3\xA9\"]",
                                 std::string("[\0\"\0a\0\"\0]\0", 10), "\xFF\xFE[1]"};
    for (const std::string& text : texts) {
        JSONError inPlace;
        JSONError copied;
        const std::optional<JSONValue> a = dictionaryWithJSONString(text, &inPlace);
        const std::optional<JSONValue> b = dictionaryWithJSONData(text, &copied);
        EXPECT_EQ(a, b);
        EXPECT_EQ(inPlace.code, copied.code);
        EXPECT_EQ(inPlace.scanLocation, copied.scanLocation);
    }
}

} // namespace
} // namespace json
