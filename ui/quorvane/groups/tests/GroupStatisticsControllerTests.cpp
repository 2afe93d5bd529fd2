/*
 * Feeds JSON replies to a GroupStatisticsController and checks the page it builds from them. A
 * reply passes through loadStarted and loadFinished, is kept as the controller's statistics, and
 * buildForm turns those into a tree of DomNodes. Small helpers flatten that tree into string
 * lists, so that sections and table rows can be compared at a glance. The tests cover a full
 * reply, over-long tables, unusable replies and hostile text in names and counts. The last one
 * checks the figures and caption of a single member.
 */
#include "ui/quorvane/groups/GroupStatisticsController.h"

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

namespace {

using groups::GroupStatisticsController;
using ui::DomNode;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// "tag" for elements, the text for text nodes, "class" after a dot: the page's outline.
void outline(const DomNode& node, QStringList& out) {
    // Looks at direct children and does not descend, so the rows inside a fieldset stay out of the
    // list.
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        const DomNode& child = node.child(i);
        if (child.isText() || child.isTrustedHTML()) {
            continue;
        }
        out << (child.className().isEmpty() ? child.tag() : child.tag() + u'.' + child.className());
        // Headers carry their text, as in "h2 Top 25", because the tag alone would not tell the
        // sections apart. The entry was appended just above, so back() exists.
        if (child.tag() == u"h2") {
            out.back() += u' ' + child.innerText();
        }
    }
}

QStringList outline(const DomNode& form) {
    QStringList out;
    outline(form, out);
    return out;
}

// The rows of the fieldset after the header with that text: "caption|text".
QStringList rowsAfterHeader(const DomNode& form, const QString& header) {
    QStringList rows;
    // Written as i + 1 < count so that a header has a following sibling to read and an empty form
    // gives no rows instead of wrapping below zero.
    for (std::size_t i = 0; i + 1 < form.childCount(); ++i) {
        if (form.child(i).tag() == u"h2" && form.child(i).innerText() == header) {
            const DomNode& set = form.child(i + 1);
            for (std::size_t r = 0; r < set.childCount(); ++r) {
                const DomNode& row = set.child(r);
                // A row needs both a label and an element of class fieldText, since both results
                // are dereferenced. Rank 1 for Ann with 80 lines reads "1|Ann (80)".
                rows << row.firstElementWithTag(U("label"))->innerText() + u'|' +
                            row.firstElementWithClass(U("fieldText"))->innerText();
            }
        }
    }
    return rows;
}

// Builds the inside of a JSON array, without its brackets. Ids rise from firstId while line counts
// fall from 1000, so members(30, 100) runs from m100 with 1000 lines to m129 with 971. A count of
// zero gives an empty string, which leaves a valid empty array.
std::string members(int count, int firstId) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += (i > 0 ? "," : "") + std::string(R"({"subId": )") + std::to_string(firstId + i) +
               R"(, "nickname": "m)" + std::to_string(firstId + i) + R"(", "lineCount": )" +
               std::to_string(1000 - i) + "}";
    }
    return out;
}

// Mixes numbers with numbers written as strings ("120", "19999"), both of which have to be
// accepted. Member 8 has an empty nickname, so a name for it must come from the lookup.
const char* const kSample = R"({
    "details": {"name": "Hikers", "spokenCount": 3, "lineCount": "120", "timestamp": 1728000100,
                "textCount": 100, "imageCount": 10, "voiceCount": 6, "packCount": 4},
    "top25": [{"subId": 7, "nickname": "Ann", "lineCount": 80, "textCount": 70, "wordCount": 350},
              {"subId": 8, "nickname": "", "lineCount": 30},
              {"subId": 9, "nickname": "Cy", "lineCount": 10}],
    "next30": [],
    "trends": [{"day": 20000, "lineCount": 12}, {"day": "19999", "lineCount": 6}]})";

// Takes a new controller through one whole load. Without a lookup, names can come from the reply
// alone.
GroupStatisticsController loaded(const std::string& reply,
                                 groups::GroupStatsTop25Item::ContactNameLookup lookup = {}) {
    GroupStatisticsController page(std::move(lookup));
    page.loadStarted();
    page.loadFinished(QByteArray::fromStdString(reply));
    return page;
}

TEST(GroupStatisticsController, SampleReplyShowsTotalsChartsAndRankedMembers) {
    // The client knows member 8 as "Bo"; the others by the reply's nicknames.
    const GroupStatisticsController page =
        loaded(kSample, [](std::int64_t id) { return id == 8 ? U("Bo") : QString(); });
    EXPECT_FALSE(page.isLoading());
    EXPECT_EQ(GroupStatisticsController::statsURL(77),
              U("quorvane-vidizerir://get_group_stats?group_id=77"));
    const DomNode form = page.buildForm();
    // The empty "next30" list gives no "Runners Up" section. The positions in this outline are the
    // child indexes used below: 2 is the trend's fieldset, 4 the table's and 6 the message
    // chart's.
    EXPECT_EQ(outline(form),
              (QStringList{U("fieldset"), U("h2 14-Day Trend"), U("fieldset"), U("h2 Top 25"),
                           U("fieldset"), U("h2 Message Stats"), U("fieldset")}));
    EXPECT_EQ(form.child(0).innerHTML(),
              U("<div class=\"row\"><p class=\"normalText\">A total of <b>120</b> messages were "
                "sent by <b>3</b> users in group <b>Hikers</b>.</p></div>"));
    // Ids 7 and 9 get an empty string from the lookup and fall back to their nicknames, while id 8
    // becomes "Bo". Ranks follow the order of the reply.
    EXPECT_EQ(rowsAfterHeader(form, U("Top 25")),
              (QStringList{U("1|Ann (80)"), U("2|Bo (30)"), U("3|Cy (10)")}));

    // The chart is a background picture of a div. The picture is asked for at 96 pixels high and
    // the div is 116, which leaves 20 pixels around it.
    const DomNode* trend = form.child(2).firstElementWithTag(U("div"));
    ASSERT_NE(trend, nullptr);
    const QString trendStyle = trend->attribute(U("style"));
    EXPECT_EQ(trendStyle, U("background: url(") + page.stats()->URLForTrendsImage(320, 96) +
                              U(") no-repeat center center;height: 116px"));
    EXPECT_TRUE(trendStyle.contains(U("chbh=15,6")));
    const DomNode* pie = form.child(6).firstElementWithTag(U("div"));
    ASSERT_NE(pie, nullptr);
    EXPECT_TRUE(
        pie->attribute(U("style")).contains(page.stats()->URLForMessageStatsImage(320, 96)));
}

TEST(GroupStatisticsController, TablesStopAtTwentyFiveRowsAndRunnersUpFollowOnFromRank26) {
    // Both lists hold 30 members, five more than a table shows.
    const GroupStatisticsController page =
        loaded(R"({"top25": [)" + members(30, 100) + R"(], "next30": [)" + members(30, 200) + "]}");
    const DomNode form = page.buildForm();
    // No totals without details, no charts without trends or counts.
    EXPECT_EQ(outline(form),
              (QStringList{U("h2 Top 25"), U("fieldset"), U("h2 Runners Up"), U("fieldset")}));
    const QStringList top = rowsAfterHeader(form, U("Top 25"));
    ASSERT_EQ(top.size(), 25);
    EXPECT_EQ(top.front(), U("1|m100 (1000)"));
    // Row 25 is index 24: id 100 + 24 and 1000 - 24 = 976 lines.
    EXPECT_EQ(top.back(), U("25|m124 (976)"));
    const QStringList next = rowsAfterHeader(form, U("Runners Up"));
    ASSERT_EQ(next.size(), 25);
    // Ranks of the second table start at 26, so its index 24 is rank 50.
    EXPECT_EQ(next.front(), U("26|m200 (1000)"));
    EXPECT_EQ(next.back(), U("50|m224 (976)"));
}

TEST(GroupStatisticsController, EmptyOrInvalidRepliesShowStatsNotAvailable) {
    const QString notAvailable =
        U("<form><fieldset><p class=\"normalText\">Stats Not Available</p></fieldset></form>");
    // Nothing loaded yet.
    EXPECT_EQ(GroupStatisticsController().buildForm().outerHTML(), notAvailable);
    for (const char* reply : {
             "{}",
             R"({"details": {}, "top25": [], "next30": [], "trends": []})",
             // Totals need a name and non-zero counts.
             R"({"details": {"name": "Hikers", "spokenCount": 0, "lineCount": 5}})",
             R"({"details": {"spokenCount": 2, "lineCount": 5}})",
             // An element that is no object makes the whole reply unusable.
             R"({"details": {"name": "H", "spokenCount": 2, "lineCount": 5}, "trends": [1]})",
         }) {
        // Each reply goes to a controller of its own, so the message cannot be left over from the
        // reply before.
        EXPECT_EQ(loaded(reply).buildForm().outerHTML(), notAvailable) << reply;
    }

    // A reply that is no JSON object, or a failed load, leaves what was shown; a reply that is
    // no statistics replaces it with nothing.
    GroupStatisticsController page = loaded(kSample);
    const QString shown = page.buildForm().outerHTML();
    // The same page is used for all of these. Each one must end the loading state and still leave
    // the sample's statistics in place.
    for (const char* notAnObject : {"", "not json", "[1, 2]", "\"text\""}) {
        page.loadStarted();
        page.loadFinished(QByteArray(notAnObject));
        EXPECT_FALSE(page.isLoading());
        EXPECT_EQ(page.buildForm().outerHTML(), shown) << notAnObject;
    }
    page.loadStarted();
    page.loadFailed(500);
    EXPECT_FALSE(page.isLoading());
    EXPECT_EQ(page.buildForm().outerHTML(), shown);
    // This one is a JSON object, so it counts as an answer and takes the place of the old
    // statistics. The string inside "top25" makes it unusable, which leaves stats() empty.
    page.loadFinished(QByteArray(R"({"details": {"name": "x"}, "top25": ["x"]})"));
    EXPECT_FALSE(page.stats().has_value());
    EXPECT_EQ(page.buildForm().outerHTML(), notAvailable);
}

// What the server says is shown as text: never as markup of the page.
TEST(GroupStatisticsController, ServerTextsAreEscapedWhereverTheyAppear) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // The last case has no markup but must come through unchanged: with chained QString::arg
    // calls, a "%2" inside an inserted name would be filled with a later value.
    for (const Case& c : {
             Case{"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
             Case{"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
             Case{"Tom & \"Jerry\" 'n'", "Tom &amp; &quot;Jerry&quot; &apos;n&apos;"},
             Case{"</b></p><b>", "&lt;/b&gt;&lt;/p&gt;&lt;b&gt;"},
             Case{"%1 %2 %3", "%1 %2 %3"},
         }) {
        // Puts a backslash before quotes and backslashes so that the text fits into a JSON string.
        // That is enough here because none of the cases holds a control character.
        const std::string text = [&] {
            std::string quoted;
            for (const char ch : std::string(c.text)) {
                if (ch == '"' || ch == '\\') {
                    quoted += '\\';
                }
                quoted += ch;
            }
            return quoted;
        }();
        const GroupStatisticsController page = loaded(R"({"details": {"name": ")" + text +
                                                      R"(", "spokenCount": ")" + text + R"( 2",
                            "lineCount": ")" + text + R"(5"},
                "top25": [{"subId": 1, "nickname": ")" +
                                                      text + R"(", "lineCount": 4}],
                "next30": [{"subId": 2, "nickname": ")" +
                                                      text + R"(", "lineCount": 3}]})");
        // The counts are text here, and not numbers: no totals then.
        EXPECT_EQ(page.buildOverviewText().size(), 0U) << c.text;
        const QString html = page.buildForm().outerHTML();
        // The line counts differ on purpose: (4) can come from the "top25" entry and (3) from the
        // "next30" one, so the pair proves the escaping in both tables.
        EXPECT_TRUE(html.contains(U(c.escaped) + U(" (4)"))) << html.toStdString();
        EXPECT_TRUE(html.contains(U(c.escaped) + U(" (3)"))) << html.toStdString();

        // Totals whose counts are numbers with text around: each value is escaped.
        const GroupStatisticsController totals =
            loaded(R"({"details": {"name": ")" + text + R"(", "spokenCount": 2,
                                   "lineCount": "7"}})");
        const std::vector<DomNode> overview = totals.buildOverviewText();
        ASSERT_EQ(overview.size(), 1U) << c.text;
        EXPECT_EQ(overview[0].innerHTML(),
                  U("<div class=\"row\"><p class=\"normalText\">A total of <b>7</b> messages were "
                    "sent by <b>2</b> users in group <b>") +
                      U(c.escaped) + U("</b>.</p></div>"))
            << c.text;
    }
}

TEST(GroupStatsTop25Item, WordsPerLineAndRunnerUpCaption) {
    // Gets a member's dictionary by loading a reply around it, so the item sees what the page
    // would hand it. The deduced return type is a value, so the result outlives the local page.
    const auto dictionary = [](const std::string& text) {
        GroupStatisticsController page = loaded(R"({"top25": [)" + text + "]}");
        return page.stats()->top25().at(0);
    };
    const groups::GroupStatsTop25Item talker(
        dictionary(R"({"subId": 5, "nickname": "Al %1", "lineCount": 9, "textCount": 4,
                       "wordCount": 10, "randomQuote": "hi"})"),
        27, {});
    EXPECT_EQ(talker.contactId(), 5);
    // Words are divided by the text messages and not by all lines: 10 / 4 = 2.5, where the line
    // count of 9 would give about 1.1.
    EXPECT_FLOAT_EQ(talker.wordsPerLine(), 2.5F);
    EXPECT_EQ(talker.randomQuote(), U("hi"));
    // The rank is the 27 given to the constructor, and the "%1" in the nickname survives the
    // formatting.
    EXPECT_EQ(talker.runnerUpCaption(), U("27. Al %1 (9)"));
    const groups::GroupStatsTop25Item quiet(
        dictionary(R"({"subId": 6, "textCount": 0, "wordCount": 10})"), 1, {});
    // No text messages gives zero instead of a division by zero.
    EXPECT_FLOAT_EQ(quiet.wordsPerLine(), 0.0F);
}

} // namespace
