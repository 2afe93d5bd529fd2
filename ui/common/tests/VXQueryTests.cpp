/*
 * Checks both directions of query handling: appending a dictionary of parameters to an address,
 * and parsing a query into a map from each name to its list of values. Appending escapes very
 * little, while parsing decodes percent escapes in a chosen encoding and drops the pieces it
 * cannot read.
 */
#include "ui/common/VXQuery.h"

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

using namespace ui::VXQuery;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Names are appended as they are, so "k?=" yields a double equals sign. Spaces and percent signs
// in values stay too, and an empty dictionary still adds the question mark.
TEST(VXQuery, AppendingEscapesOnlyQuestionMarksAndEqualSignsInValues) {
    EXPECT_EQ(stringByAddingQueryDictionary(U("/y?z=1"), {{U("q"), U("a=b?")}}),
              U("/y?z=1&q=a%3Db%3F"));
    EXPECT_EQ(stringByAddingQueryDictionary(U("/y"), {{U("q"), U("a=b?")}}), U("/y?q=a%3Db%3F"));
    EXPECT_EQ(stringByAddingQueryDictionary(
                  U("/c/api.php"),
                  {{U("action"), U("quorvane.message.pack.list")}, {U("k?="), U("a%7Cb c")}}),
              U("/c/api.php?action=quorvane.message.pack.list&k?==a%7Cb c"));
    EXPECT_EQ(stringByAddingQueryDictionary(U("/y"), {}), U("/y?"));
}

// Both & and ; separate pieces. A name without an equals sign gets nullopt, and "c=x=y", with two
// of them, leaves no entry.
TEST(VXQuery, ParsingKeepsEveryValueInOrder) {
    const QueryContents parsed = queryContentsUsingEncoding(U("a=1&a=2;b&c=x=y"));
    const QueryContents expected = {
        {U("a"), {U("1"), U("2")}},
        {U("b"), {std::nullopt}},
    };
    EXPECT_EQ(parsed, expected);
}

TEST(VXQuery, ParsingCases) {
    struct Case {
        const char* query;
        QueryContents expected;
    };
    // "k=" has an empty value, unlike a bare "k". Whitespace is removed before a name but kept
    // after a value, and + stays a plus sign.
    const Case cases[] = {
        {"", {}},
        {"&&;;", {}},
        {"=", {{U(""), {U("")}}}},
        {"k=", {{U("k"), {U("")}}}},
        {"=v", {{U(""), {U("v")}}}},
        {"  a=1 &\n b=2", {{U("a"), {U("1 ")}}, {U("b"), {U("2")}}}},
        {"n%C3%A4me=%F0%9F%98%80+x", {{U("näme"), {U("😀+x")}}}},
        // Pieces with malformed escapes go; the others stay.
        {"bad=%zz&ok=1", {{U("ok"), {U("1")}}}},
        {"%C3=1&ok", {{U("ok"), {std::nullopt}}}},
        {"thumb=%&thumb=1", {{U("thumb"), {U("1")}}}},
        {"a=%", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(queryContentsUsingEncoding(U(c.query)), c.expected) << c.query;
    }
}

TEST(VXQuery, ParsingInAnotherEncoding) {
    const QueryContents expected = {{U("é"), {U("ü")}}};
    // E9 and FC are whole characters in Latin-1 but malformed as UTF-8, so the default encoding
    // drops the piece.
    EXPECT_EQ(queryContentsUsingEncoding(U("%E9=%FC"), QStringConverter::Latin1), expected);
    EXPECT_EQ(queryContentsUsingEncoding(U("%E9=%FC")), QueryContents{});
}

} // namespace
