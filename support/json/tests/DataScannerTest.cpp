/*
 * Tests the scanner that walks over bytes, together with the decimal numbers and the
 * insertion-ordered dictionary used beside it. Each scanner holds a position that a successful
 * scan moves and a failed one leaves alone, so the expectations within a test depend on their
 * order. The table-driven tests mostly print the case's input on failure, to show which row broke.
 */
#include "support/json/DataScanner.h"

#include "support/json/JSONDecimal.h"
#include "support/json/JSONValue.h"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

TEST(DataScanner, PositionAndCharacters) {
    DataScanner scanner("ab");
    EXPECT_EQ(scanner.currentCharacter(), 'a');
    EXPECT_FALSE(scanner.scanCharacter('b'));
    EXPECT_TRUE(scanner.scanCharacter('a'));
    EXPECT_EQ(scanner.scanCharacter(), 'b');
    EXPECT_TRUE(scanner.isAtEnd());
    // The end is reported as -1, both when peeking and when scanning.
    EXPECT_EQ(scanner.currentCharacter(), -1);
    EXPECT_EQ(scanner.scanCharacter(), -1);
    // A location past the end is clamped to the length, here 2.
    scanner.setScanLocation(99);
    EXPECT_EQ(scanner.scanLocation(), 2u);
    scanner.setScanLocation(1);
    EXPECT_EQ(scanner.bytesRemaining(), 1u);
}

TEST(DataScanner, RunsAndMatchesLeaveThePositionWhenTheyFail) {
    DataScanner scanner(" \t\v\f\r\nkey = 12.5e1;rest");
    scanner.skipWhitespace();
    // All six leading characters count as whitespace, vertical tab and form feed included.
    EXPECT_EQ(scanner.scanLocation(), 6u);
    std::string text;
    // The first two letters match and the third does not; the check of the location below shows
    // that nothing was consumed.
    EXPECT_FALSE(scanner.scanUTF8String("kez", &text));
    EXPECT_FALSE(scanner.scanUpToString("missing", &text));
    EXPECT_FALSE(scanner.scanCharactersFromSet(ByteSet("0123456789"), &text));
    EXPECT_EQ(scanner.scanLocation(), 6u);
    // The scan stops in front of the text it looks for, so " = " must still be scanned on its own.
    // That call also shows that the output may be null.
    EXPECT_TRUE(scanner.scanUpToString(" = ", &text));
    EXPECT_EQ(text, "key");
    EXPECT_TRUE(scanner.scanString(" = ", nullptr));
    JSONDecimal number;
    EXPECT_TRUE(scanner.scanDecimalNumber(&number));
    EXPECT_EQ(number.toString(), "125");
    EXPECT_TRUE(scanner.scanUpToCharactersFromSet(ByteSet("t"), &text));
    EXPECT_EQ(text, ";res");
    // One byte is left and two are asked for: the scan fails and does not hand over a shorter
    // piece.
    EXPECT_FALSE(scanner.scanDataOfLength(2, &text));
    EXPECT_TRUE(scanner.scanDataOfLength(1, &text));
    EXPECT_EQ(text, "t");
    EXPECT_EQ(scanner.remainingString(), "");
}

TEST(DataScanner, NumberRunsFollowTheirKindRules) {
    DataScanner scanner("-12e3x");
    JSONValue number;
    ASSERT_TRUE(scanner.scanNumber(&number));
    // The exponent is consumed with the run, as the remaining "x" shows, yet the expected value is
    // the integer -12, not -12000.
    EXPECT_EQ(number, JSONValue(std::int64_t{-12}));
    EXPECT_EQ(scanner.remainingData(), "x");
    EXPECT_FALSE(scanner.scanNumber(&number));
}

TEST(DataScanner, LocationInfo) {
    const std::string data = "ab\ncd\r\nef";
    const struct {
        std::uint64_t at;
        std::uint64_t line;
        std::uint64_t character;
    } cases[] = {{0, 0, 0}, {2, 0, 2}, {3, 1, 0}, {4, 1, 1}, {8, 3, 1}, {9, 3, 2}};
    DataScanner scanner(data);
    for (const auto& c : cases) {
        scanner.setScanLocation(c.at);
        const JSONScanLocation info = scanner.userInfoForScanLocation();
        EXPECT_EQ(info.location, c.at);
        EXPECT_EQ(info.line, c.line) << c.at;
        EXPECT_EQ(info.character, c.character) << c.at;
        EXPECT_EQ(scanner.lineOfScanLocation(), c.line);
    }
}

TEST(DataScanner, SnippetShowsTwentyBytesEachSideInWholeCharacters) {
    DataScanner scanner("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
    // Offset 25 is the "p": the snippet takes offsets 5 to 24 before the mark and 25 to 44 after
    // it, which leaves out the final "J".
    scanner.setScanLocation(25);
    EXPECT_EQ(scanner.userInfoForScanLocation().snippet,
              "56789abcdefghijklmno!HERE>!pqrstuvwxyzABCDEFGHI");
    // A two-byte character across either edge is left out rather than cut.
    const std::string wideText =
        "\xC3\xA9" + std::string(19, 'A') + "|" + std::string(18, 'B') + "\xC3\xA9";
    DataScanner wide(wideText);
    // The window covers bytes 1 to 40, so it would begin with the second byte of the first wide
    // character and end with the first byte of the last one.
    wide.setScanLocation(21);
    EXPECT_EQ(wide.userInfoForScanLocation().snippet,
              std::string(19, 'A') + "!HERE>!|" + std::string(18, 'B'));
}

TEST(DataScanner, Comments) {
    DataScanner scanner("/* note */// line\r\n\nnext");
    std::string text;
    ASSERT_TRUE(scanner.scanCStyleComment(&text));
    EXPECT_EQ(text, " note ");
    EXPECT_FALSE(scanner.scanCStyleComment(&text));
    ASSERT_TRUE(scanner.scanCPlusPlusStyleComment(&text));
    EXPECT_EQ(text, " line");
    // The line comment also consumes its line end and the blank line after it, though neither
    // appears in the text it returns.
    EXPECT_EQ(scanner.remainingData(), "next");

    DataScanner open("/* never ends");
    // An unclosed comment throws, where text that is no such comment merely returns false; the
    // position stays at the opening.
    EXPECT_THROW((void)open.scanCStyleComment(&text), DataScannerException);
    EXPECT_EQ(open.scanLocation(), 0u);
    // A second opening inside a comment throws too, even though a closing mark follows.
    DataScanner nestedComment("/* a /* b */");
    EXPECT_THROW((void)nestedComment.scanCStyleComment(&text), DataScannerException);
}

TEST(JSONDecimal, NormalisesAndWritesPlainText) {
    // The consumed count shows where parsing stops: "2e" takes one byte because no digits follow
    // the "e", and "1.5E+3x" stops before the "x". Very large or small values keep an exponent
    // when written, and a huge exponent is capped at 1000000000.
    const struct {
        const char* text;
        const char* written;
        std::size_t consumed;
    } cases[] = {
        {"3.25", "3.25", 4},
        {"0.050", "0.05", 5},
        {"-0.0", "0", 4},
        {"1.5e3", "1500", 5},
        {"1.5E+3x", "1500", 6},
        {"2e", "2", 1},
        {"12.5e-10", "0.00000000125", 8},
        {".5", "0.5", 2},
        {"7.", "7", 2},
        {"1e400", "1e400", 5},
        {"-1.25e-400", "-1.25e-400", 10},
        {"1e99999999999999999999", "1e1000000000", 22},
    };
    for (const auto& c : cases) {
        std::size_t consumed = 0;
        const std::optional<JSONDecimal> value = JSONDecimal::parse(c.text, &consumed);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(value->toString(), c.written) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    // Equality goes by value, not spelling: both texts mean 1.5.
    EXPECT_EQ(JSONDecimal::parse("1.50"), JSONDecimal::parse("15e-1"));
    EXPECT_FALSE(JSONDecimal::parse("-.e5").has_value());
    EXPECT_FALSE(JSONDecimal::parse("").has_value());
    EXPECT_DOUBLE_EQ(JSONDecimal::parse("-3.25")->toDouble(), -3.25);
    EXPECT_EQ(JSONDecimal::parse("0.1")->toDouble(), 0.1);
    // Beyond the range of double, a large value becomes infinity and a tiny one 0.
    EXPECT_EQ(JSONDecimal::parse("1e400")->toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(JSONDecimal::parse("1e-400")->toDouble(), 0.0);
}

TEST(JSONDictionary, KeepsFirstInsertionOrderAndComparesWithoutIt) {
    JSONDictionary a;
    EXPECT_TRUE(a.set("b", 1));
    EXPECT_TRUE(a.set("a", 2));
    // Setting an existing key returns false but still replaces the value, and the key keeps its
    // first place.
    EXPECT_FALSE(a.set("b", 3));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a.begin()->first, "b");
    EXPECT_EQ(a.begin()->second, JSONValue(3));
    JSONDictionary b;
    b.set("a", 2);
    b.set("b", 3);
    EXPECT_EQ(a, b);
    b.set("b", 4);
    EXPECT_FALSE(a == b);
    JSONDictionary copy = b;
    // A hundred more keys make the dictionary grow, so the lookup and comparison below also test a
    // copy of a large one.
    for (int i = 0; i < 100; ++i) {
        copy.set("k" + std::to_string(i), i);
    }
    const JSONDictionary again = copy;
    EXPECT_EQ(*again.find("k77"), JSONValue(77));
    EXPECT_EQ(again, copy);
}

} // namespace
} // namespace json
