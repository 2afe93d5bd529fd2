/*
 * Pins down the escapers and the unescaper with tables of inputs and expected strings. Each
 * escaping case runs through both the short-table and the ASCII-only escaper, and a small
 * hand-made table drives the general one. The later tests tie the two directions together by
 * escaping, unescaping and comparing, then check the order and overlap of the entity tables
 * themselves. A case that must not convert simply repeats its input as the expected output.
 */
#include "support/html/HTMLEscaping.h"
#include "support/html/HTMLEntities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace html {
namespace {

struct EscapeCase {
    const char* name;
    std::string input;
    std::string forHtml;
    std::string forAscii;
};

TEST(HTMLEscapingTest, EscapesWithTheShortAndTheFullTable) {
    // The two expectations differ only beyond the short table: é stays as it is for HTML but
    // becomes a name for ASCII, and a character without a name becomes its decimal code point, so
    // U+4E2D gives 20013. Bytes that are not UTF-8 pass through the first escaper and turn into
    // one &#65533; each in the second. The overlong pair C0 BC would decode to "<", yet counts as
    // two bad bytes.
    const EscapeCase cases[] = {
        {"empty", "", "", ""},
        {"plain ASCII", "Hello World 42", "Hello World 42", "Hello World 42"},
        {"markup", "<a href=\"x\">Tom & Jerry's</a>",
         "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;",
         "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;"},
        {"latin letter", "caf\u00e9", "caf\u00e9", "caf&eacute;"},
        {"no-break space", "a\u00a0b", "a\u00a0b", "a&nbsp;b"},
        {"special set", "\u0152 \u2014 \u20ac \u2039", "&OElig; &mdash; &euro; &lsaquo;",
         "&OElig; &mdash; &euro; &lsaquo;"},
        {"greek and maths", "\u03b1\u2264\u03c9", "\u03b1\u2264\u03c9", "&alpha;&le;&omega;"},
        {"CJK", "\u4e2d\u6587", "\u4e2d\u6587", "&#20013;&#25991;"},
        {"outside the BMP", "a\U0001F600b", "a\U0001F600b", "a&#128512;b"},
        {"last character of a table", "\u2666", "\u2666", "&diams;"},
        {"not UTF-8", "a\xff<\xc3", "a\xff&lt;\xc3", "a&#65533;&lt;&#65533;"},
        {"overlong encoding", "\xc0\xbc", "\xc0\xbc", "&#65533;&#65533;"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vx_stringByEscapingForHTML(c.input), c.forHtml);
        EXPECT_EQ(vx_stringByEscapingForAsciiHTML(c.input), c.forAscii);
    }
}

TEST(HTMLEscapingTest, TheGeneralEscaperTakesAnyTable) {
    // The ampersand has no entry here, so it stays bare. The last argument decides about é's
    // neighbour U+00E8, also without an entry: false copies it, true writes &#232;.
    const HTMLEntity table[] = {{"&lt;", '<'}, {"&eacute;", 0xe9}};
    EXPECT_EQ(vx_stringByEscapingHTMLUsingTable("<&\u00e9\u00e8", table, false),
              "&lt;&&eacute;\u00e8");
    EXPECT_EQ(vx_stringByEscapingHTMLUsingTable("<&\u00e9\u00e8", table, true),
              "&lt;&&eacute;&#232;");
}

struct UnescapeCase {
    const char* input;
    std::string output;
};

TEST(HTMLEscapingTest, UnescapesNamedAndNumericReferences) {
    // One pass only: "&amp;lt;" stops at "&lt;", since output is not read again. Names are
    // case-sensitive and need their semicolon. A reference of ten characters, "&#0000065;",
    // converts, while one more leading zero leaves it as text. Two surrogate references join: 0x3D
    // * 0x400 + 0x200 + 0x10000 is 0x1F600.
    const UnescapeCase cases[] = {
        {"no references at all", "no references at all"},
        {"&lt;b&gt; &amp; &quot;x&quot; &apos;", "<b> & \"x\" '"},
        {"&amp;lt;", "&lt;"},
        {"&&lt;", "&<"},
        {"&amp;&lt;", "&<"},
        {"&nbsp;", "\u00a0"},
        {"&thetasym;", "\u03d1"},
        {"&AMP; &Lt; &foo; &ab;", "&AMP; &Lt; &foo; &ab;"},
        {"&lt &lt", "&lt &lt"},
        {"a & b; c", "a & b; c"},
        {"&#65;&#x41;&#X41;&#x6a;", "AAAj"},
        {"&#0000065;", "A"},
        {"&#00000065;", "&#00000065;"},
        {"&#6a5; &#x4G; &#x; &#;", "&#6a5; &#x4G; &#x; &#;"},
        {"&# 65; &#+65; &#-65; &#x0x41;", "&# 65; &#+65; &#-65; &#x0x41;"},
        {"&#128512; &#x1F600;", "\U0001F600 \U0001F600"},
        {"&#xD83D;&#xDE00;", "\U0001F600"},
        {"&#55357;&#56832;", "\U0001F600"},
        {"&#xD83D;x &#xDE00;", "&#xD83D;x &#xDE00;"},
        {"&#233;t&eacute;", "\u00e9t\u00e9"},
        {"&lt;&#38;lt;", "<&lt;"},
    };
    for (const UnescapeCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(vx_stringByUnescapingFromHTML(c.input), c.output);
    }
}

// Every code point from 1 to U+10FFFF but the surrogate halves is a character; nothing else.
TEST(HTMLEscapingTest, NumericReferencesAtTheBoundaries) {
    // Limits appear in hexadecimal and decimal, as 55296 is D800 and 1114112 is 110000. The
    // noncharacters FFFE and FFFF still convert.
    const UnescapeCase cases[] = {
        {"&#0;", "&#0;"},
        {"&#x0;", "&#x0;"},
        {"&#1;", "\x01"},
        {"&#xD7FF;", "\uD7FF"},
        {"&#xD800;", "&#xD800;"},
        {"&#55296;", "&#55296;"},
        {"&#xDBFF;", "&#xDBFF;"},
        {"&#xDC00;", "&#xDC00;"},
        {"&#xDFFF;", "&#xDFFF;"},
        {"&#xE000;", "\uE000"},
        {"&#65534;", "\uFFFE"},
        {"&#65535;", "\uFFFF"},
        {"&#xFFFF;", "\uFFFF"},
        {"&#65536;", "\U00010000"},
        {"&#x10FFFF;", "\U0010FFFF"},
        {"&#1114111;", "\U0010FFFF"},
        {"&#x110000;", "&#x110000;"},
        {"&#1114112;", "&#1114112;"},
    };
    for (const UnescapeCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(vx_stringByUnescapingFromHTML(c.input), c.output);
    }
}

TEST(HTMLEscapingTest, AsciiEscapingRoundTrips) {
    const std::string text = "Tom & \"Jerry\" <caf\u00e9> \u4e2d \U0001F600 \u20ac 100% 'x'";
    const std::string escaped = vx_stringByEscapingForAsciiHTML(text);
    // Without the cast, a signed char would make bytes from 0x80 up negative, and they would pass
    // the comparison.
    EXPECT_TRUE(std::all_of(escaped.begin(), escaped.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 128; }));
    EXPECT_EQ(vx_stringByUnescapingFromHTML(escaped), text);
    EXPECT_EQ(vx_stringByUnescapingFromHTML(vx_stringByEscapingForHTML(text)), text);
}

TEST(HTMLEscapingTest, EveryNamedReferenceRoundTrips) {
    for (const HTMLEntity& entity : HTMLFullEntityTable()) {
        SCOPED_TRACE(std::string(entity.text));
        const std::string character = vx_stringByUnescapingFromHTML(entity.text);
        // An unknown reference comes back unchanged, so a difference proves the name was found.
        // The next check fails if two names share a character, because escaping can return only
        // one.
        EXPECT_NE(character, entity.text);
        EXPECT_EQ(vx_stringByEscapingForAsciiHTML(character), entity.text);
    }
}

TEST(HTMLEscapingTest, TablesAreSortedByCharacterForTheSearch) {
    const auto full = HTMLFullEntityTable();
    const auto brief = HTMLShortEntityTable();
    EXPECT_EQ(full.size(), 253u);
    EXPECT_EQ(brief.size(), 33u);
    // True for a pair out of order, so reaching end() means strictly rising characters, and a
    // duplicate fails too.
    const auto ascending = [](const HTMLEntity& a, const HTMLEntity& b) {
        return a.character >= b.character;
    };
    EXPECT_EQ(std::adjacent_find(full.begin(), full.end(), ascending), full.end());
    EXPECT_EQ(std::adjacent_find(brief.begin(), brief.end(), ascending), brief.end());
    for (const HTMLEntity& entity : brief) {
        // A short-table character must carry the same name in the full table, or the two escapers
        // would spell it differently.
        EXPECT_NE(std::find_if(full.begin(), full.end(),
                               [&](const HTMLEntity& e) {
                                   return e.text == entity.text && e.character == entity.character;
                               }),
                  full.end())
            << entity.text;
    }
}

} // namespace
} // namespace html
