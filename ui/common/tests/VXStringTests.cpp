/*
 * Checks text helpers whose results depend on how characters are stored: conversion from UTF-8,
 * truncation to a byte budget, stripping of characters, counting of newlines, and percent
 * encoding. The samples mix characters of one to four UTF-8 bytes, so that counting UTF-16 units
 * or cutting inside a character would show.
 */
#include "ui/common/VXString.h"

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace ui::VXString;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(VXString, OptionalUTF8String) {
    EXPECT_EQ(stringWithOptionalUTF8String(nullptr), QString(""));
    // A null QString equals an empty one, so only this check shows that the result is empty but
    // not null.
    EXPECT_FALSE(stringWithOptionalUTF8String(nullptr).isNull());
    EXPECT_EQ(stringWithOptionalUTF8String("caf\xC3\xA9 \xF0\x9F\x98\x80"), U("café 😀"));
    // In order: a lead byte without its continuation, a byte that UTF-8 does not use, an overlong
    // form, and an encoded surrogate.
    for (const char* invalid : {"\xC3", "a\xFF", "\xC0\xAF", "\xED\xA0\x80"}) {
        EXPECT_EQ(stringWithOptionalUTF8String(invalid), QString("<INVALID STRING>")) << invalid;
    }
}

TEST(VXString, TruncationKeepsWholeCharactersWithinTheBudget) {
    struct Case {
        const char* text;
        int budget;
        const char* expected;
    };
    // In the first row "aé" takes 3 bytes and the next é would make 5, over the budget of 4, so
    // the result stays a byte short.
    const Case cases[] = {
        {"aéé", 4, "aé"}, // 1 + 2 + 2 bytes
        {"aéé", 5, "aéé"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"abc", -1, "abc"}, // a negative budget is a very large one
        {"a€b", 3, "a"},    // 3-byte character
        {"a€b", 4, "a€"},
        {"x😀y", 4, "x"}, // 4-byte character, a surrogate pair in UTF-16
        {"x😀y", 5, "x😀"},
        {"😀😀", 7, "😀"},
        {"e\xCC\x81x", 2, "e"}, // the combining accent (2 bytes) goes whole or not at all
        {"e\xCC\x81x", 3, "e\xCC\x81"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringByTruncatingToNumberOfBytes(U(c.text), c.budget), U(c.expected))
            << c.text << " / " << c.budget;
    }
}

TEST(VXString, ByteCountIsTheUTF8Length) {
    EXPECT_EQ(byteCount(U("")), 0U);
    // 1 + 2 + 3 + 4 bytes.
    EXPECT_EQ(byteCount(U("aé€😀")), 10U);
}

TEST(VXString, RestrictedCharactersAndBrackets) {
    EXPECT_EQ(stringByStrippingRestrictedChars(U("A\uE000b\uF8FF1\u2605\u2606\u22C6\u24D8😀é")),
              U("Ab1😀é"));
    // Neighbours of the restricted characters stay.
    const QString neighbours = QString::fromUtf16(u"\xDFFF\xF900\x2604\x2607\x24D7\x22C5");
    EXPECT_EQ(stringByStrippingRestrictedChars(neighbours), neighbours);
    EXPECT_EQ(stringByStrippingSquareBrackets(U("[a]b[[c]]")), U("abc"));
}

TEST(VXString, Newlines) {
    // CR and LF count separately, so a Windows line end is two newlines.
    EXPECT_EQ(numberOfNewlines(U("a\r\nb")), 2U);
    EXPECT_EQ(numberOfNewlines(U("")), 0U);
    EXPECT_EQ(numberOfNewlines(U("one line")), 0U);
    EXPECT_EQ(numberOfNewlines(U("a\nb\vc\fd\u0085e\u2028f\u2029")), 6U);
}

TEST(VXString, URLEncodingEscapesAllButUnreservedCharacters) {
    EXPECT_EQ(URLencode(U("aZ09-._~")), U("aZ09-._~"));
    // A space becomes %20 and not a plus sign, which matches the decoder: it leaves + as it is.
    EXPECT_EQ(URLencode(U("!*'();:@&=+$,/?%#[] ")),
              U("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"));
    EXPECT_EQ(URLencode(U("é😀")), U("%C3%A9%F0%9F%98%80"));
}

TEST(VXString, URLDecoding) {
    EXPECT_EQ(URLdecode(U("a%20b%C3%A9+%F0%9F%98%80é")), U("a bé+😀é"));
    EXPECT_EQ(URLdecode(U("%e9"), QStringConverter::Latin1), U("é"));
    EXPECT_EQ(URLdecode(U("")), U(""));
    // "%C3" is a well-formed escape, but its byte alone is not valid UTF-8. Failure gives nullopt,
    // so it cannot be confused with an empty text.
    for (const char* bad : {"%", "a%2", "%zz", "%C3", "%FF", "%%41"}) {
        EXPECT_EQ(URLdecode(U(bad)), std::nullopt) << bad;
    }
    const QString text = U("x y/é?&=😀");
    EXPECT_EQ(URLdecode(URLencode(text)), text);
}

} // namespace
