/*
 * Tests the text helpers: numbers to text, splitting, bounded copying, URL encoding, tokenising
 * and hex dumps. Most tests are plain pairs of input and result chosen at the edges, such as empty
 * text, cut characters and full rows. The tokeniser keeps its place in a save pointer, either the
 * caller's or a shared one, so its calls depend on the ones before.
 */
#include "core/libcommon/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(StringUtilsTest, IntegersToDecimalText) {
    EXPECT_EQ(fwk::IntToString(0), "0");
    EXPECT_EQ(fwk::IntToString(-5), "-5");
    EXPECT_EQ(fwk::IntToString(512), "512");
    // The smallest value has no positive counterpart in its type, so it cannot be converted by
    // negating it first.
    EXPECT_EQ(fwk::IntToString(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(fwk::IntToString(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(fwk::Int64ToString(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(fwk::Int64ToString(0), "0");
    EXPECT_EQ(fwk::UInt32ToString(std::numeric_limits<std::uint32_t>::max()), "4294967295");
    EXPECT_EQ(fwk::UInt32ToString(0), "0");
}

TEST(StringUtilsTest, SplitKeepsEmptyPieces) {
    struct Case {
        std::string source, delimiter;
        std::vector<std::string> pieces;
    };
    // A delimiter at the end yields a last empty piece, yet an empty source yields no piece at
    // all. An empty delimiter returns the source whole.
    const Case cases[] = {
        {"a,b", ",", {"a", "b"}},
        {"a,b,", ",", {"a", "b", ""}},
        {",", ",", {"", ""}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"1700000000.123456", ".", {"1700000000", "123456"}},
        {"a--b--", "--", {"a", "b", ""}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        // The entry already present shows that Split appends to the vector and does not clear it.
        std::vector<std::string> out{"kept"};
        fwk::Split(c.source, c.delimiter, out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << "'" << c.source << "' at '" << c.delimiter << "'";
    }
}

TEST(StringUtilsTest, CopyCutNeverSplitsACharacterAndAlwaysEnds) {
    struct Case {
        std::string text;
        std::string copied;
    };
    // A field of 6 bytes holds 5 and the zero; "é" is two bytes, "€" three.
    const Case cases[] = {
        {"abc", "abc"},
        {"abcde", "abcde"},
        {"abcdef", "abcde"},
        {"abcd\xC3\xA9", "abcd"},
        {"ab\xE2\x82\xAC!", "ab\xE2\x82\xAC"},
        {"abc\xE2\x82\xAC", "abc"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char field[6];
        // Filling the field first makes a missing terminator show up. In "abcd" with "é" only one
        // of the character's two bytes would fit, so it is dropped whole, whereas "ab€" fills the
        // five bytes exactly.
        std::fill(std::begin(field), std::end(field), 'x');
        fwk::CopyCut(field, c.text);
        EXPECT_EQ(std::string(field), c.copied) << c.text;
    }
}

TEST(StringUtilsTest, FormEncode) {
    EXPECT_EQ(fwk::FormEncode("abcXYZ019"), "abcXYZ019");
    EXPECT_EQ(fwk::FormEncode("a b"), "a+b");
    EXPECT_EQ(fwk::FormEncode("\xE9"), "%E9");
    // Unlike many URL encoders, this one also escapes the hyphen, underscore, dot and tilde.
    EXPECT_EQ(fwk::FormEncode("a=1&b-_.~"), "a%3D1%26b%2D%5F%2E%7E");
    // The length is given because the text starts with a zero byte, which would otherwise end it.
    EXPECT_EQ(fwk::FormEncode(std::string("\0\n", 2)), "%00%0A");
    EXPECT_EQ(fwk::FormEncode(""), "");
}

TEST(StringUtilsTest, PercentEncode) {
    EXPECT_EQ(fwk::PercentEncode("abcXYZ019"), "abcXYZ019");
    // Differs from FormEncode in two ways: a space becomes %20 instead of a plus sign, and the hex
    // digits are lower case.
    EXPECT_EQ(fwk::PercentEncode("a b/c"), "a%20b%2fc");
    EXPECT_EQ(fwk::PercentEncode("x_y.z-~+"), "x%5fy%2ez%2d%7e%2b");
    EXPECT_EQ(fwk::PercentEncode("\xC3\xA9"), "%c3%a9");
    EXPECT_EQ(fwk::PercentEncode(std::string("\0\n", 2)), "%00%0a");
    EXPECT_EQ(fwk::PercentEncode(""), "");
}

std::vector<std::string> Tokens(const char* text, std::size_t size = 64) {
    std::vector<std::string> out;
    const char* save = nullptr;
    // One byte is allocated even for size 0, while the tokeniser is still told 0. The first call
    // passes the text and the later ones null, so that they continue from save.
    std::vector<char> buffer(size == 0 ? 1 : size);
    for (const char* token = fwk::NextToken(text, &save, buffer.data(), size); token;
         token = fwk::NextToken(nullptr, &save, buffer.data(), size)) {
        // The token is copied out because the next call overwrites the buffer.
        out.emplace_back(token);
    }
    return out;
}

TEST(StringUtilsTest, NextTokenQuotesAndEscapes) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Tokens("word \"two words\""), (V{"word", "two words"}));
    EXPECT_EQ(Tokens("  a\t b\n"), (V{"a", "b"}));
    EXPECT_EQ(Tokens("a\\ b c"), (V{"a b", "c"}));
    EXPECT_EQ(Tokens("say\\\"hi\\\""), (V{"say\"hi\""}));
    // Quotes may open and close in the middle of a word; they vanish and the pieces form one
    // token.
    EXPECT_EQ(Tokens("x\"y z\"w"), (V{"xy zw"}));
    // An empty pair of quotes is a token of its own, unlike plain blanks.
    EXPECT_EQ(Tokens("\"\" b"), (V{"", "b"}));
    EXPECT_EQ(Tokens("   "), V{});
    EXPECT_EQ(Tokens(""), V{});
    // A trailing backslash has nothing to quote: reading stops at the end of the text.
    EXPECT_EQ(Tokens("end\\"), (V{"end"}));
    // An unclosed quote runs to the end of the text.
    EXPECT_EQ(Tokens("\"open quote"), (V{"open quote"}));
}

TEST(StringUtilsTest, NextTokenKeepsAtMostSizeMinusOneCharacters) {
    using V = std::vector<std::string>;
    // The part of a long word that does not fit is skipped, not returned as the next token:
    // "abcdefgh" gives "abc" and then "ij" follows.
    EXPECT_EQ(Tokens("abcdefgh ij", 4), (V{"abc", "ij"}));
    // Size 1 has room for the zero alone, so the word comes back as an empty token. Size 0 below
    // returns null and writes nothing.
    EXPECT_EQ(Tokens("abc", 1), (V{""}));
    const char* save = nullptr;
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(fwk::NextToken("abc", &save, buffer, 0), nullptr);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(StringUtilsTest, NextTokenSavePointerAndSharedState) {
    const char* text = "one two";
    const char* save = nullptr;
    char buffer[16];
    EXPECT_STREQ(fwk::NextToken(text, &save, buffer, sizeof buffer), "one");
    // The save pointer stands behind the separator, at the 't' of "two". It becomes null once the
    // text is used up, which makes the next call return null.
    EXPECT_EQ(save, text + 4);
    EXPECT_STREQ(fwk::NextToken(nullptr, &save, buffer, sizeof buffer), "two");
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(fwk::NextToken(nullptr, &save, buffer, sizeof buffer), nullptr);

    // The shared buffer keeps 255 characters and the shared save pointer carries on.
    const std::string longWord(300, 'w');
    // The saved position points into this string, so it must stay alive until the last call.
    const std::string shared = longWord + " tail";
    const char* first = fwk::NextToken(shared.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), std::string(255, 'w'));
    // The 45 characters that did not fit are gone, and reading goes on with the next word.
    EXPECT_STREQ(fwk::NextToken(nullptr), "tail");
    EXPECT_EQ(fwk::NextToken(nullptr), nullptr);
}

TEST(StringUtilsTest, HexDump) {
    EXPECT_EQ(fwk::HexDump("", 0), "");
    // Twenty bytes give a full row and a row of four. The 12 missing bytes are padded with three
    // blanks each so that the text column lines up, and the bytes 01, 7f and ff appear as dots.
    const std::string twenty = "ABCDEFGHIJKLMNOP\x01\x7f\xff!";
    EXPECT_EQ(fwk::HexDump(twenty.data(), twenty.size()),
              "0000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   ABCDEFGHIJKLMNOP\n"
              "0010 01 7f ff 21" +
                  std::string(3 + 12 * 3, ' ') + "...!\n");
    // Exactly 16 bytes must not start an empty second row, and blanks are shown as they are, not
    // as dots.
    const std::string sixteen(16, ' ');
    EXPECT_EQ(fwk::HexDump(sixteen.data(), sixteen.size()),
              "0000 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20                   \n");
}

} // namespace
