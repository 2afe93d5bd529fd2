/*
 * Pins down what JSONScanner accepts, what values it produces and how it reports failure. Most
 * tests pass text through small helpers that load it into a scanner, scan one value and return the
 * outcome, and parameterized tables cover errors, numbers and strings. The scanner is lenient in
 * many places, so a number of expectations differ from strict JSON on purpose. Settings stay on a
 * scanner when new data is loaded, which the tests that reuse one rely on. The last group bounds
 * how deeply containers may nest.
 */
#include "support/json/JSONScanner.h"
#include "support/json/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace json {
namespace {

using Code = JSONScannerErrorCode;

// Success and value are kept apart because a scan can succeed and still yield no value, as it does
// for the text "nul".
struct Scan {
    bool ok = false;
    std::optional<JSONValue> value;
    JSONError error;
};

// The caller supplies the scanner so that its settings apply. If the data cannot be decoded, no
// scan is tried and the error is the one from setData.
Scan scanObject(std::string text, JSONScanner& scanner) {
    Scan result;
    if (!scanner.setData(std::move(text), &result.error)) {
        return result;
    }
    result.ok = scanner.scanJSONObject(&result.value, &result.error);
    return result;
}

Scan scanObject(std::string text) {
    JSONScanner scanner;
    return scanObject(std::move(text), scanner);
}

JSONValue parsed(const std::string& text) {
    const Scan scan = scanObject(text);
    // These are EXPECT checks because ASSERT can only be used in functions returning void. After a
    // failure the caller gets a null value, so the test goes on without reading an empty optional.
    EXPECT_TRUE(scan.ok) << text << ": " << scan.error.description;
    EXPECT_TRUE(scan.value.has_value()) << text;
    return scan.value.value_or(JSONValue());
}

JSONDecimal decimal(std::string_view text) {
    return JSONDecimal::parse(text).value();
}

// Failures report the outermost failing container's code at its start (or, for errors that
// keep the position, where scanning stopped).
struct ErrorCase {
    const char* text;
    Code code;
    // An offset from the start of the text, counted from zero; it equals the text's length when
    // scanning ran off the end, as with an unclosed string.
    std::uint64_t location;
};

class ScannerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScannerErrors, CodeAndLocation) {
    const ErrorCase& c = GetParam();
    const Scan scan = scanObject(c.text);
    ASSERT_FALSE(scan.ok) << c.text;
    EXPECT_EQ(scan.error.domain, "kJSONScannerErrorDomain");
    EXPECT_EQ(scan.error.code, static_cast<int>(c.code)) << c.text;
    EXPECT_EQ(scan.error.description, scannerErrorDescription(c.code));
    // Stops the test here if there is no location, because the next line dereferences it.
    ASSERT_TRUE(scan.error.scanLocation.has_value());
    EXPECT_EQ(scan.error.scanLocation->location, c.location) << c.text;
}

// In the case that starts with a newline, the inner array at offset 7 fails first for want of a
// comma. The dictionary around it then reports that its value failed, at its own start, offset 2.
// By contrast "[tru]" keeps offset 1, where the bad word stands, and an unclosed string reports
// the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerErrors,
    ::testing::Values(ErrorCase{"", Code::CouldNotScanObject, 0},
                      ErrorCase{"   ", Code::CouldNotScanObject, 3},
                      ErrorCase{"  x", Code::CouldNotScanObject, 2},
                      ErrorCase{"'single'", Code::StringNotStartedWithQuote, 0},
                      ErrorCase{"\"open", Code::StringNotTerminated, 5},
                      ErrorCase{"\"ab\\", Code::StringNotTerminated, 4},
                      ErrorCase{" \"\\u12G4\"", Code::StringUnicodeNotDecoded, 1},
                      ErrorCase{"\"\\u12", Code::StringUnicodeNotDecoded, 0},
                      ErrorCase{"[1 2]", Code::ArrayNotTerminated, 0},
                      ErrorCase{"[1,", Code::ArrayValueScanFailed, 0},
                      ErrorCase{"[", Code::ArrayValueScanFailed, 0},
                      ErrorCase{"[tru]", Code::ArrayValueIsNull, 1},
                      ErrorCase{"  [1 x]", Code::ArrayNotTerminated, 2},
                      ErrorCase{"{\"a\" 1}", Code::DictionaryKeyNotTerminated, 0},
                      ErrorCase{"{1:2}", Code::DictionaryKeyScanFailed, 0},
                      ErrorCase{"{", Code::DictionaryKeyScanFailed, 0},
                      ErrorCase{"{\"a\":}", Code::DictionaryValueScanFailed, 0},
                      ErrorCase{"{\"a\":1", Code::DictionaryKeyValuePairNoDelimiter, 0},
                      ErrorCase{"{\"a\":1 \"b\":2}", Code::DictionaryKeyValuePairNoDelimiter, 0},
                      // Inner failures are replaced by the enclosing container's own.
                      ErrorCase{"\n {\"a\":[1 2]}", Code::DictionaryValueScanFailed, 2},
                      ErrorCase{"[{\"a\" 1}]", Code::ArrayValueScanFailed, 0},
                      ErrorCase{"[[[\"x]]]", Code::ArrayValueScanFailed, 0}));

TEST(ScannerErrorLocation, CountsLinesAndCharactersAndShowsASnippet) {
    const Scan scan = scanObject("\n\r\n  [1 2]");
    ASSERT_FALSE(scan.ok);
    const JSONScanLocation expected{3, 2, 5, "\n\r\n  !HERE>![1 2]"};
    EXPECT_EQ(scan.error.scanLocation, expected);
}

TEST(ScannerErrorLocation, TypedScansStartWhereTheyAreCalled) {
    JSONScanner scanner;
    JSONError error;
    // White space is skipped before the opening brace is looked for, so a wrong first character is
    // reported at offset 2. Once a dictionary has begun, a failure goes back to where the call
    // started, which is offset 0 in the next case.
    ASSERT_TRUE(scanner.setData("  [1]", &error));
    JSONDictionary dictionary;
    EXPECT_FALSE(scanner.scanJSONDictionary(&dictionary, &error));
    EXPECT_EQ(error.code, -101);
    EXPECT_EQ(error.scanLocation->location, 2u);

    scanner.setData("  {\"a\" 1}");
    EXPECT_FALSE(scanner.scanJSONDictionary(&dictionary, &error));
    EXPECT_EQ(error.code, -103);
    EXPECT_EQ(error.scanLocation->location, 0u) << "reset to the entry, before the white space";

    scanner.setData("{}");
    JSONArray array;
    EXPECT_FALSE(scanner.scanJSONArray(&array, &error));
    EXPECT_EQ(error.code, -201);

    scanner.setData("abc");
    JSONValue number;
    EXPECT_FALSE(scanner.scanJSONNumberConstant(&number, &error));
    EXPECT_EQ(error.code, -401);
    EXPECT_EQ(error.description, "Could not scan number constant.");
}

TEST(ScannerErrorLocation, FailureLeavesTheOutputUntouched) {
    JSONScanner scanner;
    // Two elements are read before the missing bracket is noticed, so a scanner that stored
    // partial results would overwrite the value here.
    scanner.setData("[1, 2");
    std::optional<JSONValue> value = JSONValue("kept");
    EXPECT_FALSE(scanner.scanJSONObject(&value, nullptr));
    EXPECT_EQ(value, JSONValue("kept"));
}

TEST(ScannerValues, ReadsNestedContainers) {
    const JSONValue value =
        parsed(" [ {\"id\": 5, \"tags\": [\"a\", \"b\"], \"ok\": true, \"off\": false}, [], {} ]");
    // Expected integers are unsigned because a number without a minus sign is read as unsigned.
    JSONDictionary first;
    first.set("id", 5u);
    first.set("tags", JSONArray{"a", "b"});
    first.set("ok", true);
    first.set("off", false);
    EXPECT_EQ(value, JSONValue(JSONArray{first, JSONArray{}, JSONDictionary{}}));
}

TEST(ScannerValues, TrailingCommasAndTrailingTextAreAccepted) {
    EXPECT_EQ(parsed("[1,2,]"), parsed("[1,2]"));
    EXPECT_EQ(parsed("{\"a\":1,}"), parsed("{\"a\":1}"));
    EXPECT_EQ(parsed("[ ] and more"), JSONValue(JSONArray{}));
    EXPECT_EQ(parsed("7 8"), JSONValue(7u));
}

TEST(ScannerValues, LaterDuplicateKeyReplacesTheValueInItsPlace) {
    const JSONValue value = parsed("{\"a\":1,\"b\":2,\"a\":3}");
    const JSONDictionary& dictionary = *value.asDictionary();
    ASSERT_EQ(dictionary.size(), 2u);
    // The repeated key updates the first entry instead of moving to the end: the order stays a, b
    // while a now holds 3.
    EXPECT_EQ(dictionary.begin()->first, "a");
    EXPECT_EQ(*dictionary.find("a"), JSONValue(3u));
}

// Around the size up to which an object's keys are compared in place: keys of one length
// that differ stay apart, and a repeated key keeps its first place and takes its last value.
TEST(ScannerValues, RepeatedKeysAroundTheInPlaceSize) {
    // The counts sit just below, at and above 32. Numbering from 100 makes the keys all four
    // characters long, so length alone never tells two apart.
    for (const int count : {2, 31, 32, 33, 40}) {
        std::string text = "{";
        for (int i = 0; i < count; ++i) {
            text += "\"k" + std::to_string(100 + i) + "\":" + std::to_string(i) + ",";
        }
        text += "\"k100\":\"again\"}";
        const JSONValue value = parsed(text);
        const JSONDictionary& dictionary = *value.asDictionary();
        ASSERT_EQ(dictionary.size(), static_cast<std::size_t>(count)) << count;
        EXPECT_EQ(dictionary.begin()->first, "k100") << count;
        EXPECT_EQ(*dictionary.find("k100"), JSONValue("again")) << count;
        EXPECT_EQ(*dictionary.find("k101"), JSONValue(1u)) << count;
        // Keys run from k100 to k(99 + count), k139 for 40 members. The repeated k100 must not
        // have been appended after it.
        EXPECT_EQ((dictionary.end() - 1)->first, "k" + std::to_string(99 + count)) << count;
    }
}

TEST(ScannerValues, ManyMembersStayFindableAndUnique) {
    std::string text = "{";
    for (int i = 0; i < 2000; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    // Repeats the newest and the oldest key once there are 2000 members, so both must be found
    // among many and replaced without adding an entry.
    text += "\"k1999\":\"last\",\"k0\":\"first\"}";
    const JSONValue value = parsed(text);
    const JSONDictionary& dictionary = *value.asDictionary();
    EXPECT_EQ(dictionary.size(), 2000u);
    EXPECT_EQ(*dictionary.find("k0"), JSONValue("first"));
    EXPECT_EQ(*dictionary.find("k1234"), JSONValue(1234u));
    EXPECT_EQ(*dictionary.find("k1999"), JSONValue("last"));
    EXPECT_EQ(dictionary.find("k2000"), nullptr);
    EXPECT_EQ((dictionary.end() - 1)->first, "k1999");
}

TEST(ScannerValues, WordsThatAreNotWholeGiveNoObject) {
    // A word that begins like a constant but is not complete gives success with no value at the
    // top level; inside an array the same word is an error by default. Only the beginning has to
    // match, so "trueish" below reads as true with trailing text.
    for (const char* text : {"nul", "tru", "fals", "nothing"}) {
        const Scan scan = scanObject(text);
        EXPECT_TRUE(scan.ok) << text;
        EXPECT_FALSE(scan.value.has_value()) << text;
    }
    EXPECT_EQ(parsed("trueish"), JSONValue(true));
}

TEST(ScannerNulls, DefaultNullObjectIsKept) {
    EXPECT_EQ(parsed("null"), JSONValue());
    EXPECT_EQ(parsed("[null]"), JSONValue(JSONArray{nullptr}));
    EXPECT_EQ(parsed("{\"a\":null}").asDictionary()->size(), 1u);
}

TEST(ScannerNulls, NoNullObjectDropsNullsAndWordsThatAreNone) {
    JSONScanner scanner;
    // Having no null object differs from having a null value as one: nulls then leave no trace in
    // arrays or dictionaries, and a top-level null succeeds with no value.
    scanner.setNullObject(std::nullopt);
    EXPECT_EQ(scanObject("[null, 1, null]", scanner).value, JSONValue(JSONArray{1u}));
    EXPECT_EQ(scanObject("{\"a\":null}", scanner).value, JSONValue(JSONDictionary{}));
    // The incomplete word counts as a dropped element without being consumed, so the scanner next
    // meets the t where it needs a comma or a bracket.
    EXPECT_EQ(scanObject("[tru]", scanner).error.code, -204) << "dropped, then no ']'";
    const Scan top = scanObject("null", scanner);
    EXPECT_TRUE(top.ok);
    EXPECT_FALSE(top.value.has_value());
}

TEST(ScannerNulls, AnotherNullObjectStandsInForNull) {
    JSONScanner scanner;
    scanner.setNullObject(JSONValue("N/A"));
    EXPECT_EQ(scanObject("[null]", scanner).value, JSONValue(JSONArray{"N/A"}));
}

struct NumberCase {
    const char* text;
    JSONValue expected;
};

class ScannerNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScannerNumbers, KeepTheirKind) {
    const NumberCase& c = GetParam();
    const JSONValue value = parsed(c.text);
    // The kind is compared separately, so a number read as signed instead of unsigned fails here
    // whatever equality makes of the two.
    EXPECT_EQ(value.kind(), c.expected.kind()) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
}

constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kUInt64Max = std::numeric_limits<std::uint64_t>::max();

// A point anywhere in the run makes a decimal, otherwise a minus sign anywhere makes a signed
// integer, and the rest are unsigned. Unsigned text with a leading zero is octal, so "010" is 8
// and "09" stops at the 9 and gives 0, while "-010" is read in base ten. Exponents count only in
// decimals: "1e5" is 1 but "1.5e3" is 1500. Integers out of range are held at the nearest limit.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerNumbers,
    ::testing::Values(
        NumberCase{"3.25", decimal("3.25")}, NumberCase{"-7", JSONValue(std::int64_t{-7})},
        NumberCase{"42", JSONValue(std::uint64_t{42})},
        NumberCase{"010", JSONValue(std::uint64_t{8})},
        NumberCase{"09", JSONValue(std::uint64_t{0})},
        NumberCase{"1e5", JSONValue(std::uint64_t{1})},
        NumberCase{"-1e3", JSONValue(std::int64_t{-1})},
        NumberCase{"-010", JSONValue(std::int64_t{-10})},
        NumberCase{"1-2", JSONValue(std::int64_t{1})}, NumberCase{"-", JSONValue(std::int64_t{0})},
        NumberCase{"18446744073709551615", JSONValue(kUInt64Max)},
        NumberCase{"99999999999999999999999", JSONValue(kUInt64Max)},
        NumberCase{"-9223372036854775808", JSONValue(kInt64Min)},
        NumberCase{"-99999999999999999999", JSONValue(kInt64Min)},
        NumberCase{"9223372036854775807-", JSONValue(kInt64Max)},
        NumberCase{"1.5e3", decimal("1500")}, NumberCase{"-0.0", JSONValue(JSONDecimal())},
        NumberCase{"1.2.3", decimal("1.2")},
        NumberCase{"123456789012345678901234567890.000000000000000000001",
                   decimal("123456789012345678901234567890.000000000000000000001")}));

TEST(ScannerNumbers, DecimalsAreExactAndRunsAreTakenWhole) {
    // The middle element reads as 1.2, yet its whole run is consumed. Were ".3" left behind, the
    // array would find no comma there and fail. The first element is held as 1 times ten to the
    // power -1, with no binary rounding.
    const JSONValue value = parsed("[0.1, 1.2.3, 4]");
    const JSONArray& array = *value.asArray();
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0].asDecimal()->significand(), "1");
    EXPECT_EQ(array[0].asDecimal()->exponent(), -1);
    EXPECT_EQ(array[2], JSONValue(4u));
}

TEST(ScannerNumbers, PointWithoutDigitsIsNotANumber) {
    // The point selects the decimal reading, which needs at least one digit. Inside an array the
    // number's code is replaced by the array's own.
    EXPECT_EQ(scanObject("-.").error.code, -401);
    EXPECT_EQ(scanObject("[-.e5]").error.code, -202);
}

struct StringCase {
    const char* text;
    // A std::string and not a char pointer, because one expected value is a single NUL byte.
    std::string expected;
};

class ScannerStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(ScannerStrings, Decode) {
    const StringCase& c = GetParam();
    EXPECT_EQ(parsed(c.text), JSONValue(c.expected)) << c.text;
}

// By default an unknown escape just loses its backslash, so \q gives q. When the backslash stands
// before a multi-byte character, all of that character's bytes are kept. Raw tabs and control
// bytes are accepted, and an escaped surrogate pair becomes one four-byte character.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerStrings,
    ::testing::Values(
        StringCase{R"("plain")", "plain"}, StringCase{R"("")", ""},
        StringCase{R"("a\"b\\c\/d")", "a\"b\\c/d"}, StringCase{R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        StringCase{R"("\u00e9 \u00C9")", "\xC3\xA9 \xC3\x89"},
        StringCase{R"("\u20AC")", "\xE2\x82\xAC"}, StringCase{R"("\u0000")", std::string(1, '\0')},
        StringCase{R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        StringCase{R"("x\uD83D\uDE00y")", "x\xF0\x9F\x98\x80y"}, StringCase{R"("\q\'")", "q'"},
        StringCase{"\"raw \xC3\xA9 and\ttab\x01\"", "raw \xC3\xA9 and\ttab\x01"},
        StringCase{"\"\\\xC3\xA9\"", "\xC3\xA9"},
        StringCase{"\"a long run of text before an escape \\n and after it\"",
                   "a long run of text before an escape \n and after it"}));

// Strings with escapes one after another, short and long, with plain runs of every length
// around the escapes: each keeps exactly its own text, nothing of its neighbours'.
TEST(ScannerStrings, EscapedStringsSideBySideKeepExactlyTheirText) {
    // The raw literals join into one array text. In its first string the escapes split the plain
    // text into runs of 2, 15 and 2 characters.
    const JSONValue list = parsed(R"(["ab\tcdefghijklmnopq\u00e9rs", "x\ny", )"
                                  R"("\u041c\u043e\u0441\u043a\u0432\u0430 1234567", )"
                                  R"("0123456\"01234567\"012345678\\", "\/"])");
    EXPECT_EQ(list, JSONValue(JSONArray{"ab\tcdefghijklmnopq\xC3\xA9rs", "x\ny",
                                        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 1234567",
                                        "0123456\"01234567\"012345678\\", "/"}));
}

TEST(ScannerStrings, LoneSurrogatesKeepTheirCodeUnits) {
    // Surrogates that form no pair have no valid UTF-8 form, so they are compared as UTF-16 units.
    // A low one before a high one does not pair, nor do two with a character between them.
    const struct {
        const char* text;
        std::u16string units;
    } cases[] = {
        {R"("\ud83d")", u"\xD83D"},
        {R"("\ude00\ud83d")", u"\xDE00\xD83D"},
        {R"("\ud83dx\ude00")", u"\xD83Dx\xDE00"},
        {R"("\ud83d\ud83d\ude00")", u"\xD83D\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        const JSONValue value = parsed(c.text);
        ASSERT_NE(value.asString(), nullptr);
        EXPECT_EQ(toUTF16(*value.asString()), c.units) << c.text;
    }
    EXPECT_EQ(toUTF16(*parsed(R"("\ud83d\ude00")").asString()), u"\xD83D\xDE00");
}

TEST(ScannerStrings, StrictEscapesRejectUnknownOnes) {
    JSONScanner scanner;
    scanner.setStrictEscapeCodes(true);
    // The failure is reported at the opening quote, offset 1 after the space, and not at the
    // escape itself.
    const Scan scan = scanObject(R"( "ok \q")", scanner);
    EXPECT_EQ(scan.error.code, -303);
    EXPECT_EQ(scan.error.scanLocation->location, 1u);
    EXPECT_TRUE(scanObject(R"("\/\u0041")", scanner).ok);
}

TEST(ScannerStrings, KeysUseTheSameRules) {
    const JSONValue value = parsed(R"({"caf\u00e9": 1, "a\"b": 2})");
    // Keys are stored decoded, so a lookup uses the final bytes and not the escaped spelling.
    EXPECT_NE(value.asDictionary()->find("caf\xC3\xA9"), nullptr);
    EXPECT_NE(value.asDictionary()->find("a\"b"), nullptr);
}

TEST(ScannerStrings, NotQuoteRunStopsAtQuoteOrBackslash) {
    JSONScanner scanner;
    scanner.setData("ab\\c\"");
    std::string run;
    EXPECT_TRUE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(run, "ab");
    // The scanner now stands on the backslash, so the run would be empty. That counts as failure
    // and the position stays at 2.
    EXPECT_FALSE(scanner.scanNotQuoteCharactersIntoString(&run));
    EXPECT_EQ(scanner.scanLocation(), 2u);
}

// Depth counts repetitions of the opening text, not containers. An opening such as "[{\"k\":" adds
// two levels each time, which is why the mixed case below passes half the bound.
std::string nested(std::size_t depth, const std::string& open, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

TEST(ScannerNesting, AcceptsUpToTheBound) {
    constexpr std::size_t kBound = JSONScanner::kMaximumNestingDepth;
    EXPECT_TRUE(scanObject(nested(kBound, "[", "]")).ok);
    EXPECT_TRUE(scanObject(nested(kBound, "{\"k\":", "}")).ok);
    EXPECT_TRUE(scanObject(nested(kBound / 2, "[{\"k\":", "}]")).ok);
}

TEST(ScannerNesting, DeeperInputFailsWithTheContainersOwnError) {
    constexpr std::size_t kBound = JSONScanner::kMaximumNestingDepth;
    // The error passes out through the enclosing containers, so the outermost one reports it at
    // offset 0. The last two cases go far beyond the bound, where a reader using stack for each
    // level without a limit could exhaust it.
    const struct {
        std::string text;
        Code code;
    } cases[] = {
        {nested(kBound + 1, "[", "]"), Code::ArrayValueScanFailed},
        {nested(kBound + 1, "{\"k\":", "}"), Code::DictionaryValueScanFailed},
        {std::string(1'000'000, '['), Code::ArrayValueScanFailed},
        {nested(200'000, "{\"k\":[", "]}"), Code::DictionaryValueScanFailed},
    };
    for (const auto& c : cases) {
        const Scan scan = scanObject(c.text);
        EXPECT_FALSE(scan.ok);
        EXPECT_EQ(scan.error.code, static_cast<int>(c.code));
        EXPECT_EQ(scan.error.scanLocation->location, 0u);
    }
}

TEST(ScannerNesting, TheBoundCountsOpenContainersOnly) {
    std::string text = "[";
    for (int i = 0; i < 2000; ++i) {
        // Opens 20,001 containers in total but never more than 11 at once, so the depth has to go
        // down again whenever a container closes.
        text += nested(10, "[", "]") + ",";
    }
    text += "]";
    EXPECT_TRUE(scanObject(text).ok);
}

} // namespace
} // namespace json
