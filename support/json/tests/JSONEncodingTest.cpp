/*
 * Checks how raw bytes become text the scanner can read: the encoding is guessed from where zero
 * bytes fall, the input is converted, and bad input is refused. Wide inputs are built by a local
 * helper and their parsed values compared with those of the same text in UTF-8. Serializer output
 * is fed back to the scanner to show that NUL bytes inside strings are not mistaken for wide text.
 * A fallback encoding and the conversion of stored strings to UTF-16 are covered as well.
 */
#include "support/json/JSONScanner.h"
#include "support/json/JSONSerializer.h"
#include "support/json/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

// The UTF-16 or UTF-32 bytes of ASCII-and-BMP text given as code units.
std::string encode(std::u32string_view text, int width, bool bigEndian) {
    std::string out;
    for (char32_t c : text) {
        for (int k = 0; k < width; ++k) {
            // Big-endian puts the highest byte first: at width 4 the shifts run 24, 16, 8, 0, and
            // little-endian runs them the other way. At width 2 anything above FFFF would lose its
            // top bits, so callers split such characters into surrogates beforehand.
            const int shift = bigEndian ? 8 * (width - 1 - k) : 8 * k;
            out += static_cast<char>((c >> shift) & 0xFF);
        }
    }
    return out;
}

TEST(EncodingDetection, FollowsTheZeroBytesOfTheFirstFour) {
    using E = StringEncoding;
    // Lengths are explicit because a plain literal would end at its first NUL. The literal with
    // three NULs and a 1 is written in two pieces, since a 1 straight after the last escape would
    // be taken as part of that octal escape.
    const struct {
        std::string bytes;
        E expected;
    } cases[] = {
        {std::string("{\0}\0", 4), E::UTF16LittleEndian},
        {std::string("\0{\0}", 4), E::UTF16BigEndian},
        {std::string("1\0\0\0", 4), E::UTF32LittleEndian},
        {std::string("\0\0\0"
                     "1",
                     4),
         E::UTF32BigEndian},
        {"[1,2]", E::UTF8},
        {std::string("1\0", 2), E::UTF8},
        {std::string("\xFF\xFE{\0", 4), E::UTF8},
        {std::string("\0\0\0\0", 4), E::UTF8},
        // A string that opens with NULs is wide only when its end is wide as well.
        {std::string("\"\0x\0\"\0", 6), E::UTF16LittleEndian},
        {std::string("\"\0\0\0x\0\0\0\"\0\0\0", 12), E::UTF32LittleEndian},
        {std::string("\"\0x\0\"", 5), E::UTF8},
        {std::string("\"\0x\0y\"", 6), E::UTF8},
        {std::string("\"\0\0\0abc\"", 8), E::UTF8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectJSONEncoding(c.bytes), c.expected);
    }
}

TEST(EncodingDetection, WideInputIsConvertedAndParsed) {
    const std::u32string text = U"{\"name\": \"caf\u00e9 \U0001F600\", \"n\": [1, 2.5]}";
    JSONScanner reference;
    reference.setData("{\"name\": \"caf\xC3\xA9 \xF0\x9F\x98\x80\", \"n\": [1, 2.5]}");
    std::optional<JSONValue> expected;
    ASSERT_TRUE(reference.scanJSONObject(&expected, nullptr));

    std::u32string utf16Units;
    for (char32_t c : text) {
        // For U+1F600 the offset is F600: its upper bits, 3D, give D83D and its low ten bits, 200,
        // give DE00. The UTF-32 inputs use the unsplit text.
        if (c >= 0x10000) {
            utf16Units += static_cast<char32_t>(0xD800 + ((c - 0x10000) >> 10));
            utf16Units += static_cast<char32_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            utf16Units += c;
        }
    }
    const std::string inputs[] = {encode(utf16Units, 2, false), encode(utf16Units, 2, true),
                                  encode(text, 4, false), encode(text, 4, true)};
    for (const std::string& bytes : inputs) {
        JSONScanner scanner;
        JSONError error;
        ASSERT_TRUE(scanner.setData(bytes, &error)) << error.description;
        std::optional<JSONValue> value;
        ASSERT_TRUE(scanner.scanJSONObject(&value, &error)) << error.description;
        EXPECT_EQ(value, expected);
    }
}

// The serializer writes NUL bytes in strings as they are; its output reads back the same.
TEST(EncodingDetection, StringsThatOpenWithNulBytesStayUTF8) {
    // Between quotes, the first string becomes 22 00 78 00 22, whose first four bytes look like
    // little-endian UTF-16. The closing quote with no zero after it is what shows the text is
    // narrow.
    const std::string strings[] = {
        std::string("\0x\0", 3),     std::string("\0x\0y", 4),       std::string("\0\0\0", 3),
        std::string("\0\0\0abc", 6), std::string("\0\xC3\xA9\0", 4),
    };
    for (const std::string& text : strings) {
        const std::optional<std::string> bytes = JSONSerializer().serializeString(text, nullptr);
        ASSERT_TRUE(bytes.has_value());
        JSONScanner scanner;
        JSONError error;
        ASSERT_TRUE(scanner.setData(*bytes, &error)) << error.description;
        std::optional<JSONValue> value;
        ASSERT_TRUE(scanner.scanJSONObject(&value, &error)) << error.description;
        EXPECT_EQ(value, JSONValue(text));
    }
}

TEST(EncodingDetection, ShortInputIsTakenAsItIs) {
    JSONScanner scanner;
    // Two bytes are too few to show a wide pattern, so the input stays UTF-8 and the number ends
    // at the NUL.
    ASSERT_TRUE(scanner.setData(std::string("7\0", 2), nullptr));
    std::optional<JSONValue> value;
    ASSERT_TRUE(scanner.scanJSONObject(&value, nullptr));
    EXPECT_EQ(value, JSONValue(7u));

    // A short string that does not decode cannot be read as text.
    JSONError error;
    // For these three bytes setData succeeds and the failure comes only from the scan, unlike the
    // longer inputs of the next test, which setData itself refuses.
    ASSERT_TRUE(scanner.setData("\"\xFF\"", &error));
    EXPECT_FALSE(scanner.scanJSONObject(&value, &error));
    EXPECT_EQ(error.code, -304);
}

TEST(EncodingDetection, UndecodableInputFailsWithCodeMinus12) {
    // The odd-length case takes its seventh byte from the literal's own terminating NUL. In the
    // next, D800 is followed by a bracket instead of a low surrogate. The last encodes 110000, one
    // past the highest code point.
    const std::string cases[] = {
        "[\"\xC3\x28\"]",                    // broken UTF-8
        "[\"\xED\xA0\x80\"]",                // an encoded surrogate
        "[\"\xC0\xAF\"]",                    // overlong
        std::string("[\0\"\0a\0", 7),        // UTF-16 of odd length
        std::string("[\0\x00\xD8]\0", 6),    // UTF-16 with a lone high surrogate
        std::string("[\0\0\0\0\0\x11\0", 8), // UTF-32 beyond U+10FFFF
    };
    for (const std::string& bytes : cases) {
        JSONScanner scanner;
        JSONError error;
        EXPECT_FALSE(scanner.setData(bytes, &error));
        EXPECT_EQ(error.domain, "kJSONScannerErrorDomain");
        EXPECT_EQ(error.code, -12);
        EXPECT_EQ(error.description, "Could not scan data. Data wasn't encoded properly?");
        EXPECT_EQ(scanner.length(), 0u) << "nothing of the bad input is kept";
    }
}

TEST(EncodingDetection, AllowedEncodingIsTheSecondChance) {
    JSONScanner scanner;
    scanner.setAllowedEncoding(StringEncoding::ISOLatin1);
    // E9 opens a three-byte sequence in UTF-8 but a quote follows it, so decoding fails and the
    // allowed encoding is tried.
    ASSERT_TRUE(scanner.setData("[\"caf\xE9\"]", nullptr));
    std::optional<JSONValue> value;
    ASSERT_TRUE(scanner.scanJSONObject(&value, nullptr));
    EXPECT_EQ(value, JSONValue(JSONArray{"caf\xC3\xA9"}));
}

TEST(TextEncodingHelpers, UTF16OfStringValues) {
    EXPECT_EQ(toUTF16("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\xD83D\xDE00");
    // An encoded surrogate, which setData refuses in input, passes through here as its single code
    // unit. A byte that fits no sequence becomes the replacement character instead.
    EXPECT_EQ(toUTF16("\xED\xA0\xBD"), u"\xD83D");
    EXPECT_EQ(toUTF16("\xFF"), u"\uFFFD");
}

} // namespace
} // namespace json
