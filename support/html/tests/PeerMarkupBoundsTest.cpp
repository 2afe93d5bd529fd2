// The cost of reading a peer's markup, and what the engine builds from the cleaner's output:
// shapes that make a parser build far more than the markup says, read as the engine reads them.

#include "support/html/BoundedParse.h"
#include "support/html/PeerMarkup.h"
#include "support/html/PeerStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const html::PeerContentPlaces kPlaces{"quorvane-bundle", {"media.example.com", "www.example.com"}};

// Repeats the piece until the markup reaches the size (the input bound by default).
std::string filled(const std::string& head, const std::string& piece,
                   std::size_t size = html::MarkupBounds{}.maxInputBytes) {
    std::string markup = head;
    while (markup.size() + piece.size() <= size) {
        markup += piece;
    }
    return markup;
}

// What the engine builds from the cleaned body holds the bounds, and the body is no larger
// than its bound.
void expectEngineWithinBounds(const html::CleanedMarkup& cleaned,
                              const html::MarkupBounds& bounds = {}) {
    const html::MarkupShape engine = html::shapeOfMarkup(cleaned.body);
    EXPECT_TRUE(engine.complete);
    EXPECT_LE(engine.shape.elements, bounds.maxElements);
    EXPECT_LE(engine.shape.depth, bounds.maxDepth);
    EXPECT_LE(cleaned.body.size() + cleaned.styleSheet.size(), bounds.maxOutputBytes);
}

// Shapes at the input bound whose parse, unbounded, builds elements by the hundred million
// (formatting elements rebuilt into every later block) or nests as deep as the input is long
// (tags the parser opens that a count of "<x>" against "</x>" calls closed). Each is read
// within the parse's limits, nests no deeper than the bound handed to the parser, and comes out
// within the bounds as the engine reads it.
TEST(PeerMarkupCost, WorstShapesAtTheInputBoundAreReadWithinTheParseLimits) {
    std::string formatting = "<p>";
    for (int i = 0; i < 500; ++i) {
        formatting += "<b id=f" + std::to_string(i) + ">";
    }
    struct Shape {
        const char* name;
        std::string markup;
    };
    const std::vector<Shape> shapes{
        {"formatting rebuilt into every block", filled(formatting, "<div>x</div>")},
        {"formatting rebuilt into every paragraph", filled(formatting, "<p>x")},
        {"self-closed lists", filled("", "<ul/>")},
        {"self-closed blocks", filled("", "<div/>")},
        {"stray end tags", filled("", "<div></span></b></p>")},
        {"ends that cannot close", filled("", "<span><div></span>")},
        {"formatting around blocks", filled("", "<b><div></b>")},
        {"nested tables", filled("", "<table><tr><td>")},
        {"nested buttons in paragraphs", filled("", "<p><button>")},
        {"plain nesting", filled("", "<div>")},
    };
    const html::MarkupBounds bounds;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const html::CleanedMarkup cleaned = html::cleanPeerMarkup(shape.markup, kPlaces);
        // The parser's own work: memory within its limit, and no deeper than the nesting
        // handed to it (tables add the sections and rows the parser implies).
        EXPECT_LE(cleaned.parsed.peakBytes, bounds.parse.maxBytes);
        EXPECT_LE(cleaned.parsed.depth, bounds.maxInputNesting + 4);
        expectEngineWithinBounds(cleaned);
    }
}

// The nesting bound holds before the parser, not only on its output: deeply nested markup of
// every kind reaches the parser no deeper than the bound, so the parse's work (which grows with
// the square of the nesting) stays small, and the innermost text is kept.
TEST(PeerMarkupCost, TheParserIsHandedNoDeeperNestingThanTheBound) {
    const html::MarkupBounds bounds;
    for (const std::string& open :
         {std::string("<div>"), std::string("<div/>"), std::string("<span title='</span>'>"),
          std::string("<i>"), std::string("<ul><li>"), std::string("<section/></x>"),
          std::string("<a><div></a>"), std::string("<nobr><div>"),
          std::string("<font><div></font>")}) {
        SCOPED_TRACE(open);
        std::string markup = filled("", open, bounds.maxInputBytes - 4) + "core";
        const html::CleanedMarkup cleaned = html::cleanPeerMarkup(markup, kPlaces);
        EXPECT_GT(cleaned.parsed.depth, bounds.maxDepth);
        EXPECT_LE(cleaned.parsed.depth, bounds.maxInputNesting + 1);
        EXPECT_NE(cleaned.body.find("core"), std::string::npos);
        EXPECT_NE(cleaned.text.find("core"), std::string::npos);
    }
    // Ordinary nesting is handed over as it stands.
    const html::CleanedMarkup shallow =
        html::cleanPeerMarkup("<div><p>a<p>b<ul><li>c<li>d</ul></div>", kPlaces);
    EXPECT_EQ(shallow.body, "<div><p>a</p><p>b</p><ul><li>c</li><li>d</li></ul></div>");
    EXPECT_FALSE(shallow.bounded);
}

// A parse that runs past its memory limit stops there, releases what it made, and the message
// is shown as its text, escaped; so does one past its processor time.
TEST(PeerMarkupCost, APastTheLimitsIsShownAsItsEscapedText) {
    html::MarkupBounds bounds;
    bounds.parse.maxBytes = 256 * 1024;
    const std::string markup =
        filled("<style>p{color:red}</style><script>hidden()</script>Tom &amp; <b>Jerry</b> <3",
               "<i>x</i>", 64 * 1024);
    const html::CleanedMarkup cleaned = html::cleanPeerMarkup(markup, kPlaces, {}, bounds);
    EXPECT_TRUE(cleaned.asText);
    EXPECT_TRUE(cleaned.bounded);
    EXPECT_TRUE(cleaned.styleSheet.empty());
    EXPECT_LE(cleaned.parsed.peakBytes, bounds.parse.maxBytes);
    EXPECT_EQ(cleaned.body.rfind("Tom &amp;amp; Jerry &lt;3 x", 0), 0U)
        << cleaned.body.substr(0, 80);
    EXPECT_EQ(cleaned.body.find('<'), std::string::npos);
    EXPECT_EQ(cleaned.text.find("hidden"), std::string::npos);

    bounds = {};
    bounds.parse.maxTime = std::chrono::milliseconds(0);
    const html::CleanedMarkup late = html::cleanPeerMarkup(markup, kPlaces, {}, bounds);
    EXPECT_TRUE(late.asText);
    EXPECT_EQ(late.body.find('<'), std::string::npos);

    // The same parse within its limits.
    const html::MarkupShape shape = html::shapeOfMarkup("<p>a<b>b</b></p><div></div>");
    EXPECT_TRUE(shape.complete);
    EXPECT_EQ(shape.shape.elements, 3U);
    EXPECT_EQ(shape.shape.depth, 2U);
    const html::BoundedParse stopped("<p>a<b>b</b></p>", html::ParseLimits{64, {}});
    EXPECT_TRUE(stopped.stopped());
    EXPECT_EQ(stopped.root(), nullptr);
}

// Elements whose removal changes how the rest is read are not taken out: a marquee bounds the
// reach of the formatting elements and items around it, and without it the engine closes the
// outer item at the inner one and rebuilds every formatting element into every later block
// (this 30 KB card built some 72,000 elements in the engine). What the engine builds from the
// output is counted, and holds the bounds.
TEST(PeerMarkupCost, AMarqueeCardBuildsNoMoreInTheEngineThanTheBound) {
    std::string card = "<ul><li>";
    for (int i = 0; i < 28; ++i) {
        card += "<b id=m" + std::to_string(i) + ">";
    }
    card += "<marquee><li>";
    for (int i = 0; i < 2500; ++i) {
        card += "<div>x</div>";
    }
    const html::CleanedMarkup cleaned = html::cleanPeerMarkup(card, kPlaces);
    EXPECT_EQ(cleaned.body.find("marquee"), std::string::npos);
    expectEngineWithinBounds(cleaned);

    const html::CleanedMarkup plain =
        html::cleanPeerMarkup("<marquee class=m>Happy <b>birthday</b></marquee>", kPlaces);
    EXPECT_EQ(plain.body, "<div class=\"m\">Happy <b>birthday</b></div>");
}

// Escaped text and attributes count toward the output bound: markup that escapes to five times
// its size stops at the bound, well-formed.
TEST(PeerMarkupCost, EscapedBytesCountTowardTheOutputBound) {
    const html::MarkupBounds bounds;
    for (const std::string& markup :
         {std::string(200000, '&'),
          filled("", "<i title=\"" + std::string(2000, '&') + "\">&<</i>"),
          filled("<div>", "<span class='" + std::string(2000, '"') + "'>\"&\"</span>")}) {
        const html::CleanedMarkup cleaned = html::cleanPeerMarkup(markup, kPlaces);
        EXPECT_TRUE(cleaned.bounded);
        EXPECT_LE(cleaned.body.size(), bounds.maxOutputBytes);
        EXPECT_GT(cleaned.body.size(), bounds.maxOutputBytes - 16 * 1024);
        expectEngineWithinBounds(cleaned);
    }
    // A sheet and a body share the bound.
    html::MarkupBounds small;
    small.maxOutputBytes = 200;
    const html::CleanedMarkup shared = html::cleanPeerMarkup(
        "<style>.a{color:red}.b{color:blue}.c{color:green}.d{padding:1px}</style><p class=a>" +
            std::string(300, 'y') + "</p>",
        kPlaces, {}, small);
    EXPECT_LE(shared.body.size() + shared.styleSheet.size(), 200U);
    EXPECT_FALSE(shared.styleSheet.empty());
    EXPECT_EQ(shared.body.rfind("<p class=\"a\">yyy", 0), 0U);
    EXPECT_TRUE(shared.body.ends_with("</p>"));
}

// Form fields and buttons cannot act without script: none is shown as a live control. A button
// shows its label as text; a form is a plain block; a link keeps an address the log can open.
TEST(PeerMarkupCost, NoControlThatCannotActIsShown) {
    const html::CleanedMarkup cleaned = html::cleanPeerMarkup(
        "<form class=f action=/send><label>Name</label> <input name=n value=Ann>"
        "<select><option>One</option></select><textarea>note</textarea>"
        "<button type=submit><b>Send</b> now</button><input type=submit value=Go>"
        "<a href=\"https://example.org/x?a=1&amp;b=2\">more</a> <a href=\"javascript:x()\">js</a>"
        "<a href=\"file:///etc/passwd\">f</a><a href=\"https://u@example.org/\">u</a></form>",
        kPlaces);
    EXPECT_EQ(cleaned.body,
              "<div class=\"f\"><label>Name</label> Send now"
              "<a href=\"https://example.org/x?a=1&amp;b=2\">more</a> <a>js</a><a>f</a><a>u</a>"
              "</div>");
    EXPECT_EQ(cleaned.text, "Name Send now more jsfu");
}

// The text a card shows, from the cleaned tree: blocks on lines of their own, blanks run
// together, nothing of styles, scripts or dropped elements, no more than the bound.
TEST(PeerMarkupCost, TheTextComesFromTheCleanedTree) {
    const html::CleanedMarkup cleaned = html::cleanPeerMarkup(
        "<style>@import \"/dev/zero\"; p{color:red}</style><table background=\"/dev/zero\">"
        "<tr><td>Happy</td><td>birthday,</td></tr></table><p>Tom   &amp;\n Jerry&lt;3</p>"
        "<script>x()</script><svg><text>no</text></svg>line<br>next<span class=nickname>old"
        "</span>",
        kPlaces, {{"nickname", "<!--mark-->"}});
    EXPECT_EQ(cleaned.text, "Happy birthday,\nTom & Jerry<3\nline\nnext");
    EXPECT_EQ(cleaned.body.find("/dev/zero"), std::string::npos);
    EXPECT_EQ(cleaned.styleSheet, "p{color: red}\n");
    html::MarkupBounds bounds;
    bounds.maxTextBytes = 10;
    EXPECT_EQ(
        html::cleanPeerMarkup("<p>\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 abcdef</p>", kPlaces, {}, bounds)
            .text,
        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 a");
}

// Style bounds hold per effect: the scales of one transform multiplied, font sizes that cannot
// grow from an element to the one inside it, a bounded line height, at most two shadows.
TEST(PeerStyleBounds, EachEffectIsBoundedAsAWhole) {
    struct Case {
        const char* declarations;
        bool kept;
    };
    for (const Case& c : {
             Case{"transform: scale(2) scale(2)", false},
             Case{"transform: scale(2) scale(2) scale(2) scale(2)", false},
             Case{"transform: scale(1.4) scale(1.4)", true},
             Case{"transform: scaleX(2) scaleY(2)", true},
             Case{"transform: scale(2, 1) scaleX(1.5)", false},
             Case{"transform: scale(1, 2) scaleY(1.5)", false},
             Case{"transform: scale(1,1,1)", false},
             Case{"transform: scale(-2) rotate(10deg)", true},
             Case{"font-size: 8em", false},
             Case{"font-size: 1.2em", false},
             Case{"font-size: 1em", true},
             Case{"font-size: 0.8em", true},
             Case{"font-size: 150%", false},
             Case{"font-size: 90%", true},
             Case{"font-size: larger", false},
             Case{"font-size: smaller", true},
             Case{"font-size: 2rem", false},
             Case{"font-size: 1lh", false},
             Case{"font-size: 120px", true},
             Case{"font-size: 129px", false},
             Case{"font-size: xx-large", true},
             Case{"font: bold 2em serif", false},
             Case{"font: bold 13px/1.4 Arial, sans-serif", true},
             Case{"font: 700 1em/2 serif", true},
             Case{"font: 13px/10000 serif", false},
             Case{"font: larger serif", false},
             Case{"line-height: 10000", false},
             Case{"line-height: 5", false},
             Case{"line-height: 1.5", true},
             Case{"line-height: 150%", true},
             Case{"line-height: 20px", true},
             Case{"font-weight: 700", true},
             Case{"box-shadow: 0 0 5px red, 0 0 5px red", true},
             Case{"box-shadow: 0 0 5px red, 0 0 5px red, 0 0 5px red", false},
             Case{"text-shadow: 1px 1px 2px red, 1px 1px 2px red", true},
             Case{"text-shadow: 1px 1px 2px red, 1px 1px 2px red, 1px 1px 2px red", false},
         }) {
        html::StyleBudget budget{html::StyleBounds{}};
        const std::string cleaned = html::cleanStyleDeclarations(c.declarations, kPlaces, budget);
        EXPECT_EQ(!cleaned.empty(), c.kept) << c.declarations << " -> " << cleaned;
    }
}

// The engine's own sizes for headings and big text are relative to the font around them and
// would compound through nesting (an h1 in an h1 doubles): the card's sheet fixes them first,
// where its own rules (whose relative sizes cannot grow) may still change them.
TEST(PeerStyleBounds, HeadingsAndBigTextDoNotCompoundThroughNesting) {
    const html::CleanedMarkup cleaned = html::cleanPeerMarkup(
        "<style>h1{color:red;font-size:1em}</style><h1>a<span><h1>b<big><big>c</big></big></h1>"
        "</span></h1><h4>d</h4>",
        kPlaces);
    EXPECT_EQ(cleaned.styleSheet, "big{font-size: 19px}\nh1{font-size: 32px}\n"
                                  "h1{color: red; font-size: 1em}\n");
    EXPECT_EQ(html::cleanPeerMarkup("<p>a</p>", kPlaces).styleSheet, "");
}

// A picture from an allowed host comes only over http or https.
TEST(PeerStyleBounds, APictureOfAnotherSchemeFromAnAllowedHostIsRefused) {
    for (const char* url : {"ftp://media.example.com/a.png", "ws://media.example.com/a.png",
                            "gopher://media.example.com/a.png", "file://media.example.com/a.png",
                            "blob:https://media.example.com/a", "ftps://www.example.com/a.png"}) {
        EXPECT_FALSE(html::isAllowedPictureURL(url, kPlaces)) << url;
        const html::CleanedMarkup cleaned = html::cleanPeerMarkup(
            std::string("<img src=\"") + url + "\"><p style=\"background: url('" + url +
                "')\">a</p><style>p{background-image:url(\"" + url + "\")}</style>",
            kPlaces);
        EXPECT_EQ(cleaned.body, "<img><p>a</p>") << url;
        EXPECT_EQ(cleaned.styleSheet, "") << url;
    }
    EXPECT_TRUE(html::isAllowedPictureURL("https://media.example.com/a.png", kPlaces));
}

} // namespace
