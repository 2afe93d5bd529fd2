/*
 * Checks how message text becomes markup, how long payloads are shortened before display, and how
 * emoticon codes are looked up. Parsing cases mostly go through one helper that runs the same text
 * through two parsers, one building nodes and one writing HTML, and requires both to agree before
 * the caller compares the result with its expected markup. Parsing and lookup share a single
 * emoticon table for the process, so a test that replaces the table has to put the built-in one
 * back before it ends.
 */
#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/VXEmoticons.h"
#include "ui/quorvane/chatlog/VXStyledTextParser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

// Returns the markup for a text with every feature on, and makes each caller a check of both
// output forms. Group names are copied out only when the caller passes a vector.
QString parsed(const QString& text, std::vector<QString>* groups = nullptr) {
    ui::DomNode span = ui::DomNode::element(QStringLiteral("span"));
    chatlog::VXStyledTextParser parser;
    parser.parseLineBreaks = true;
    parser.parseURLs = true;
    parser.parseEmoticons = true;
    parser.parseGroupNames = true;
    // The fraction is deliberate: the expected images have width and height 16, so 16.7 has to
    // come out cut down, not rounded up to 17.
    parser.smileySize = 16.7;
    parser.parseText(text, span);
    if (groups != nullptr) {
        *groups = parser.groupNames();
    }
    // The log has the parser write HTML straight away: the same markup as the nodes'.
    chatlog::VXStyledTextParser writer;
    // The second parser needs the same switches and size as the first, or the comparison below
    // would fail for reasons unrelated to the text.
    writer.parseLineBreaks = true;
    writer.parseURLs = true;
    writer.parseEmoticons = true;
    writer.parseGroupNames = true;
    writer.smileySize = 16.7;
    // The string starts non-empty so that a parser which overwrote its output instead of appending
    // to it would be noticed.
    QString html = QStringLiteral("kept:");
    const bool markup = writer.parseText(text, html);
    EXPECT_EQ(html, QStringLiteral("kept:") + span.innerHTML()) << text.toStdString();
    // The return value tells whether anything but plain text came out. "hello there" gives one
    // text node, so false; ":)" alone gives one image node, so true; an empty text gives no node
    // at all, so false.
    EXPECT_EQ(markup, span.childCount() > 1 || (span.childCount() == 1 && !span.child(0).isText()))
        << text.toStdString();
    EXPECT_EQ(writer.groupNames(), parser.groupNames());
    return span.innerHTML();
}

const QString kSmile =
    QStringLiteral("<img src=\"quorvane-bundle://app/images/emoticon_default_32px-face-smile.png\" "
                   "alt=\":)\" width=\"16\" height=\"16\">");

// The name goes in as markup, so a caller has to pass it already escaped. It is filled in last,
// which keeps a "%" inside a name from being taken for a placeholder.
QString groupLink(int index, const QString& name) {
    return QStringLiteral("<span><a href=\"#\" data-action=\"joinGroup\" data-link=\"%1\">[%2]</a>"
                          "</span>")
        .arg(index)
        .arg(name);
}

// One input and its expected markup; the name is printed on failure to tell which row broke.
struct Case {
    const char* name;
    QString text;
    QString html;
};

TEST(StyledTextParser, WritesLinksPicturesGroupLinksAndBreaks) {
    // These two names sit on either side of the length limit: 50 characters between the brackets
    // still make a link, 51 leave the whole text as it was.
    const QString fifty(50, u'n');
    const QString fiftyOne(51, u'n');
    const std::vector<Case> cases = {
        {"plain text is one text node", QStringLiteral("hello there"),
         QStringLiteral("hello there")},
        {"markup characters stay text", QStringLiteral("<b>x</b> & <script>alert(1)</script>"),
         QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; &lt;script&gt;alert(1)&lt;/script&gt;")},
        {"www in mixed case", QStringLiteral("see WwW.Example.com/A now"),
         QStringLiteral("see <a href=\"http://www.Example.com/A\" rel=\"external\">"
                        "WwW.Example.com/A</a> now")},
        {"http in capitals", QStringLiteral("HTTP://Host/Path"),
         QStringLiteral("<a href=\"http://Host/Path\" rel=\"external\">HTTP://Host/Path</a>")},
        {"own scheme", QStringLiteral("quorvane://x"),
         QStringLiteral("<a href=\"quorvane://x\" rel=\"external\">quorvane://x</a>")},
        {"file is no link", QStringLiteral("file:///etc/passwd"),
         QStringLiteral("file:///etc/passwd")},
        {"emoticon between words", QStringLiteral("a :) b"),
         QStringLiteral("a ") + kSmile + QStringLiteral(" b")},
        {"emoticon at the end", QStringLiteral("a :)"), QStringLiteral("a ") + kSmile},
        {"longer word is no code", QStringLiteral(":-)x"), QStringLiteral(":-)x")},
        {"codes are case-sensitive", QStringLiteral("(Ninja)"), QStringLiteral("(Ninja)")},
        {"fifty characters make a group link", u'[' + fifty + QStringLiteral("] go"),
         groupLink(0, fifty) + QStringLiteral(" go")},
        {"fifty-one stay text", u'[' + fiftyOne + u']', u'[' + fiftyOne + u']'},
        {"empty brackets stay text", QStringLiteral("[] [  ]"), QStringLiteral("[] [  ]")},
        {"name with a space", QStringLiteral("[My Group] rocks"),
         groupLink(0, QStringLiteral("My Group")) + QStringLiteral(" rocks")},
        {"group name is escaped", QStringLiteral("[<i>&]"),
         groupLink(0, QStringLiteral("&lt;i&gt;&amp;"))},
        {"group link then line feed", QStringLiteral("[G]\nword"),
         groupLink(0, QStringLiteral("G")) + QStringLiteral("<br>word")},
        {"group link then letters", QStringLiteral("[G]abc"),
         groupLink(0, QStringLiteral("G")) + QStringLiteral("abc")},
        {"CR LF is one break", QStringLiteral("a\r\nb\r\n"), QStringLiteral("a<br>b<br>")},
        {"two line feeds are two", QStringLiteral("a\n\nb"), QStringLiteral("a<br><br>b")},
        {"empty text", QString(), QString()},
        {"special characters and pairs", QStringLiteral("\u2014 \u201Cq\u201D \u20AC \U0001F600 '"),
         QStringLiteral("&mdash; &ldquo;q&rdquo; &euro; \U0001F600 &apos;")},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(parsed(test.text), test.html) << test.name;
    }
}

// The number in data-link is the position of the name in groupNames(), counted from 0, so the two
// must stay in step. Spaces just inside the brackets are dropped: "[ Two ]" is kept as "Two" under
// number 1.
TEST(StyledTextParser, NumbersGroupLinksAndKeepsTheirNames) {
    std::vector<QString> groups;
    const QString html = parsed(QStringLiteral("[One] and [ Two ]"), &groups);
    EXPECT_EQ(html, groupLink(0, QStringLiteral("One")) + QStringLiteral(" and ") +
                        groupLink(1, QStringLiteral("Two")));
    EXPECT_EQ(groups, (std::vector<QString>{QStringLiteral("One"), QStringLiteral("Two")}));
}

// Each "[" starts a word that may open a group link; the search for its "]" must not run through
// the rest of the message, or a message of brackets takes time that grows with its square (this
// message of 4 MiB took about ten minutes).
TEST(StyledTextParser, TextFullOfOpenBracketsStaysText) {
    QString text;
    // Two characters for each of 2,097,152 rounds make exactly 4,194,304, so the text never has to
    // grow while it is built.
    text.reserve(4 * 1024 * 1024);
    for (int i = 0; i < 2 * 1024 * 1024; ++i) {
        text += QStringLiteral("[ ");
    }
    ui::DomNode span = ui::DomNode::element(QStringLiteral("span"));
    chatlog::VXStyledTextParser parser;
    parser.parseGroupNames = true;
    parser.parseLineBreaks = true;
    parser.parseText(text, span);
    // Text pieces that lie side by side have to be joined: millions of words that turn into
    // nothing special still give one node. The check stops the test on failure because the next
    // line reads that child.
    ASSERT_EQ(span.childCount(), 1u);
    EXPECT_EQ(span.child(0).data(), text);
    EXPECT_TRUE(parser.groupNames().empty());
}

// After a group link the rest of its word is read again as a word: the links in a text without
// spaces still come out one after the other, and a "]" just out of reach closes nothing.
TEST(StyledTextParser, GroupLinksInsideOneWord) {
    std::vector<QString> groups;
    // After "[a]" the rest "[b]c[d]" counts as a new word, so "[b]" opens a link. What remains,
    // "c[d]", starts with a letter, so its bracket opens nothing. "[e]" follows a space and takes
    // number 2, since the skipped "[d]" uses up no number.
    EXPECT_EQ(parsed(QStringLiteral("[a][b]c[d] [e]"), &groups),
              groupLink(0, QStringLiteral("a")) + groupLink(1, QStringLiteral("b")) +
                  QStringLiteral("c[d] ") + groupLink(2, QStringLiteral("e")));
    EXPECT_EQ(groups, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"),
                                            QStringLiteral("e")}));
    // The limit counts characters before the spaces are trimmed. Here 51 spaces and the "x" make
    // 52, too many although the trimmed name is one letter; 49 spaces and the "x" below make
    // exactly 50 and give a link.
    const QString far = u'[' + QString(51, u' ') + QStringLiteral("x]");
    EXPECT_EQ(parsed(far), far);
    const QString near = u'[' + QString(49, u' ') + QStringLiteral("x]");
    EXPECT_EQ(parsed(near), groupLink(0, QStringLiteral("x")));
}

// Text that people send, of every kind the parser turns into nodes, repeated: a run of twice
// the text makes twice the nodes, each piece as in the single run.
TEST(StyledTextParser, RepeatedTextGivesRepeatedNodes) {
    // The closing line feed matters: it ends the last word, so "ok" and the next "Hi" do not run
    // together when the piece is repeated.
    const QString piece = QStringLiteral("Hi :) see www.x.com/a and [My Group] [ [ ] (ninja)\r\n"
                                         "http://y.org/?q=1&r=<2> :-) +1 ok\n");
    const QString once = parsed(piece);
    QString text;
    QString html;
    for (int i = 0; i < 64; ++i) {
        text += piece;
        html += once;
    }
    std::vector<QString> groups;
    // Group links are numbered through the text.
    QString numbered;
    for (int i = 0; i < 64; ++i) {
        QString part = once;
        // Parsed alone, the piece numbers its link 0; in the long text the link of round i gets
        // number i. This is the one difference allowed between the rounds.
        part.replace(QStringLiteral("data-link=\"0\""), QStringLiteral("data-link=\"%1\"").arg(i));
        numbered += part;
    }
    EXPECT_EQ(parsed(text, &groups), numbered);
    // One name for each round, so the loose "[ [ ]" in the piece must not count as a group.
    EXPECT_EQ(groups.size(), 64u);
}

// Half of a surrogate pair is escaped as the library escapes it, in nodes and in HTML alike
// (the helper compares the two).
TEST(StyledTextParser, HalfASurrogatePairIsEscapedAsByTheLibrary) {
    // A lone high half at the very start, then a lone low half after an emoticon; both are
    // followed by characters that need escaping, to show that escaping carries on past the broken
    // half.
    for (const QString& text : {QString(QChar(0xD800)) + QStringLiteral(" <x> :) &"),
                                QStringLiteral("a :) ") + QChar(0xDC00) + QStringLiteral("<b")}) {
        const QString html = parsed(text);
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;"))) << html.toStdString();
    }
}

TEST(StyledTextParser, FeaturesThatAreOffWriteText) {
    ui::DomNode span = ui::DomNode::element(QStringLiteral("span"));
    chatlog::VXStyledTextParser parser;
    // No switch is set, so this also fixes the defaults: everything off, and even the line feed
    // stays a plain character.
    parser.parseText(QStringLiteral("www.x.com :) [G]\nz"), span);
    EXPECT_EQ(span.innerHTML(), QStringLiteral("www.x.com :) [G]\nz"));
}

// What the log shows of a payload, here with a limit of 8 bytes.
TEST(ShownMessageText, StopsAtNulAndCutsLongPayloadsBeforeACharacter) {
    struct PayloadCase {
        const char* name;
        std::string_view payload;
        QString text;
        // True when text was left out because of the limit. Stopping at a NUL does not count, even
        // if more bytes follow it.
        bool cut;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the bytes after an embedded NUL, which a plain literal would lose. A
    // character is kept whole or dropped whole: seven letters and a two-byte character need 9
    // bytes, so 7 remain, while six letters and the same character fill exactly 8. Bytes beyond
    // the limit are not judged, so a bad byte in ninth place only sets the cut flag.
    const PayloadCase cases[] = {
        {"short", "hello"sv, QStringLiteral("hello"), false},
        {"empty", ""sv, QString(), false},
        {"just the limit", "abcdefgh"sv, QStringLiteral("abcdefgh"), false},
        {"one byte more", "abcdefghi"sv, QStringLiteral("abcdefgh"), true},
        {"two-byte character across the limit", "abcdefg\xC3\xA9x"sv, QStringLiteral("abcdefg"),
         true},
        {"three-byte character across the limit", "abcdef\xE2\x82\xACxyz"sv,
         QStringLiteral("abcdef"), true},
        {"character ending at the limit", "abcdef\xC3\xA9xyz"sv, QStringLiteral("abcdef\u00E9"),
         true},
        {"four-byte character across the limit", "abcde\xF0\x9F\x98\x80z"sv,
         QStringLiteral("abcde"), true},
        {"NUL before the limit", "ab\0cdefghijk"sv, QStringLiteral("ab"), false},
        {"NUL at the limit", "abcdefgh\0zzz"sv, QStringLiteral("abcdefgh"), false},
        {"not UTF-8 within the limit",
         "\xFF"
         "abc"sv,
         QStringLiteral("<INVALID STRING>"), false},
        {"not UTF-8 beyond the limit", "abcdefgh\xFF"sv, QStringLiteral("abcdefgh"), true},
    };
    for (const PayloadCase& c : cases) {
        const chatlog::ShownMessageText shown = chatlog::shownMessageText(c.payload, 8);
        EXPECT_EQ(shown.text, c.text) << c.name;
        EXPECT_EQ(shown.cut, c.cut) << c.name;
    }
    // Without a second argument the limit is kMaxShownMessageBytes. One-byte letters make the byte
    // count equal the character count, so one letter too many must lose exactly one.
    const std::string big(chatlog::kMaxShownMessageBytes + 1, 'x');
    EXPECT_EQ(chatlog::shownMessageText(big).text.size(),
              static_cast<qsizetype>(chatlog::kMaxShownMessageBytes));
    EXPECT_TRUE(chatlog::shownMessageText(big).cut);
}

TEST(Emoticons, TableHasEveryCodeAndThePickerOnePerPicture) {
    const auto& table = chatlog::VXEmoticons::instance();
    EXPECT_EQ(table.emoticonDictionary().size(), 83u);
    EXPECT_EQ(table.imageURLForCode(QStringLiteral(":)")),
              table.imageURLForCode(QStringLiteral(":-)")));
    EXPECT_EQ(table.imageURLForCode(QStringLiteral(":-D")),
              table.imageURLForCode(QStringLiteral(":d")));
    // Letter case counts: the capital form is a code of its own, while the mixed form below finds
    // nothing.
    EXPECT_EQ(table.imageURLForCode(QStringLiteral("(NINJA)")),
              QStringLiteral("bundle://emoticon_default_32px-face-ninja.png"));
    EXPECT_TRUE(table.imageURLForCode(QStringLiteral("(Ninja)")).isEmpty());
    for (const auto& [code, url] : table.emoticonDictionary()) {
        // A code added to the table outside these two lengths fails here, so the constants have to
        // be changed along with it.
        EXPECT_GE(code.size(), chatlog::VXEmoticons::kMinCodeLength) << code.toStdString();
        EXPECT_LE(code.size(), chatlog::VXEmoticons::kMaxCodeLength) << code.toStdString();
        // Looking up a code must lead back to its own entry, which rules out the same code listed
        // twice with different pictures. One extra letter must find nothing, so a match is on the
        // whole code and not on its beginning.
        EXPECT_EQ(table.imageURLForCode(code), url) << code.toStdString();
        EXPECT_TRUE(table.imageURLForCode(code + u'x').isEmpty()) << code.toStdString();
    }

    const auto entries = chatlog::EmoticonModel::pickerEntries();
    ASSERT_EQ(entries.size(), 44u);
    std::set<QString> pictures;
    for (const auto& entry : entries) {
        pictures.insert(entry.imageURL());
        EXPECT_FALSE(entry.image().isNull()) << entry.imageURL().toStdString();
    }
    // As many different addresses as entries, so no picture is offered twice.
    EXPECT_EQ(pictures.size(), 44u);
}

// A table set in place of the built-in one is looked up as it stands: codes beginning with any
// character, and the first entry of a code that appears twice.
TEST(Emoticons, ASetTableIsLookedUpAsItStands) {
    auto& table = chatlog::VXEmoticons::instance();
    // This has to be a copy and not a reference, because the next call replaces the table's
    // contents.
    const auto builtIn = table.emoticonDictionary();
    table.setEmoticonDictionary({{QStringLiteral("\u00E9t\u00E9"), QStringLiteral("a.png")},
                                 {QStringLiteral("zz"), QStringLiteral("b.png")},
                                 {QStringLiteral("zz"), QStringLiteral("c.png")}});
    EXPECT_EQ(table.imageURLForCode(QStringLiteral("\u00E9t\u00E9")), QStringLiteral("a.png"));
    EXPECT_EQ(table.imageURLForCode(QStringLiteral("zz")), QStringLiteral("b.png"));
    EXPECT_TRUE(table.imageURLForCode(QStringLiteral(":)")).isEmpty());
    EXPECT_EQ(parsed(QStringLiteral("x zz")),
              QStringLiteral("x <img src=\"b.png\" alt=\"zz\" width=\"16\" height=\"16\">"));
    // Other tests expect the built-in codes. The checks above do not end the test when they fail,
    // so this line is still reached; a check that returned early would leave the small table in
    // place for them.
    table.setEmoticonDictionary(builtIn);
    EXPECT_EQ(table.imageURLForCode(QStringLiteral(":)")),
              QStringLiteral("bundle://emoticon_default_32px-face-smile.png"));
}

} // namespace
