/*
 * Checks how chart addresses are built, from the encoding of single numbers up to whole charts for
 * group statistics. Values are scaled against the largest of their series and written as two
 * characters each, and the result joins the other parameters in the query. The statistics tests
 * start from a JSON reply, pass it through the parser and take the finished address apart again.
 * Comparing the pairs as a map keeps the tests independent of parameter order.
 */
#include "ui/common/VXGoogleChart.h"

#include "support/json/DictionaryJSONReading.h"
#include "ui/common/VXAPIJSONParser.h"
#include "ui/common/VXGroupStats.h"
#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using ui::VXGoogleChart;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// An address split into its part before the query and its query pairs, which are compared as
// a set (the order of the pairs is not fixed).
struct SplitURL {
    QString base;
    std::map<QString, QString> pairs;
};

// An empty address still splits into one empty piece, which fails the check for an equals sign.
// Tests that expect no chart therefore look at isEmpty() and do not call this.
SplitURL split(const QString& url) {
    SplitURL out;
    const qsizetype question = url.indexOf(u'?');
    out.base = url.left(question);
    for (const QString& piece : url.mid(question + 1).split(u'&')) {
        // Cuts at the first equals sign, so the position must be above 0 for the name not to be
        // empty.
        const qsizetype equals = piece.indexOf(u'=');
        EXPECT_GT(equals, 0) << piece.toStdString();
        // emplace leaves the first value in place and returns false for a repeated name, so a
        // duplicate parameter is reported instead of being hidden by the map.
        EXPECT_TRUE(out.pairs.emplace(piece.left(equals), piece.mid(equals + 1)).second)
            << "pair given twice: " << piece.toStdString();
    }
    return out;
}

// Failures are recorded with EXPECT and an empty value stands in, so a bad reply fails the test
// without reading an empty optional.
ui::VXGroupStats stats(const std::string& reply) {
    const auto value = json::dictionaryWithJSONString(reply, nullptr);
    EXPECT_TRUE(value.has_value()) << reply;
    const auto parsed = ui::VXAPIJSONParser::groupStats(value.value_or(json::JSONValue()));
    EXPECT_TRUE(parsed.has_value()) << reply;
    return parsed.value_or(ui::VXGroupStats());
}

// The first character counts 64s and the second the remainder, with A to Z as 0 to 25, a to z from
// 26 and the full stop as 63. So 2047 = 31 x 64 + 63 gives "f.", and 4095 = 63 x 64 + 63 is the
// largest value that two characters hold.
TEST(VXGoogleChart, ExtendedEncodingCoversTheRangeAndHoldsValuesOutsideIt) {
    struct Case {
        std::int64_t value;
        const char* encoded;
    };
    for (const Case& c : {
             Case{0, "AA"},
             Case{1, "AB"},
             Case{63, "A."},
             Case{64, "BA"},
             Case{2047, "f."},
             Case{4095, ".."},
             // Outside the alphabet's reach: held to the nearest end.
             Case{-1, "AA"},
             Case{-5000, "AA"},
             Case{4096, ".."},
             Case{1LL << 40, ".."},
         }) {
        EXPECT_EQ(VXGoogleChart::extendedEncode(c.value), U(c.encoded)) << c.value;
    }
    EXPECT_EQ(VXGoogleChart::simpleEncode(0), u'A');
    EXPECT_EQ(VXGoogleChart::simpleEncode(26), u'a');
    EXPECT_EQ(VXGoogleChart::simpleEncode(63), u'.');
    EXPECT_EQ(VXGoogleChart::simpleEncode(64), u'.');
    EXPECT_EQ(VXGoogleChart::simpleEncode(-1), u'A');
}

// Each value becomes value x 4095 / largest, rounded down: 5 of 10 gives 2047.5 and so 2047, "f.".
// A series of zeros has to give zeros too, without a division by its largest value.
TEST(VXGoogleChart, ScaledSeriesPutTheLargestValueAtTheTop) {
    struct Case {
        std::vector<std::int64_t> values;
        const char* encoded;
    };
    for (const Case& c : {
             Case{{}, "e:"},
             Case{{0, 5, 10}, "e:AAf..."},
             Case{{3, 3}, "e:...."},
             Case{{0, 0, 0}, "e:AAAAAA"},
             // Negative values scale below 0 and are held at the bottom.
             Case{{-4, -2}, "e:AAAA"},
             Case{{-10, 10}, "e:AA.."},
             // Scaled beyond 64 bits the other way: still the bottom, not a wrapped value.
             Case{{-(std::int64_t{1} << 62), 1}, "e:AA.."},
             // Counts too large for value x 4095 in 64 bits still scale.
             Case{{INT64_MAX, INT64_MAX / 2}, "e:..f."},
         }) {
        EXPECT_EQ(VXGoogleChart::extendedEncodeWithScaling(c.values), U(c.encoded));
    }
}

TEST(VXGoogleChart, AddressHoldsEveryParameterWithQuestionAndEqualSignsEscaped) {
    VXGoogleChart chart;
    chart.setType(U("bvs"));
    chart.setWidth(320, 96);
    chart.setData(U("e:AA.."));
    // The value already contains %7C. It must come out unchanged, so percent signs are not escaped
    // a second time and callers escape other special characters themselves.
    chart.params()[U("chl")] = U("a=b?c%7Cd");
    const SplitURL url = split(chart.URL());
    EXPECT_EQ(url.base, VXGoogleChart::chartAddress());
    EXPECT_TRUE(url.base.startsWith(U("http://")) && url.base.endsWith(U("/chart")));
    const std::map<QString, QString> expected = {
        {U("cht"), U("bvs")},
        {U("chs"), U("320x96")},
        {U("chd"), U("e:AA..")},
        {U("chl"), U("a%3Db%3Fc%7Cd")},
    };
    EXPECT_EQ(url.pairs, expected);
}

// The fourteen values run from day 19987 to day 20000. Days outside that range add no bar and do
// not raise the scale either: the axis ends at 10, not 99. A day given as a string is read like a
// number.
TEST(VXGroupStatsCharts, TrendChartCoversFourteenDaysUpToTheStatisticsDay) {
    // Day 20000 is the statistics' day; 19986 (14 days before) lies outside the chart.
    const ui::VXGroupStats withTrends = stats(R"({
        "details": {"timestamp": 1728000100},
        "trends": [{"day": 19987, "lineCount": 10}, {"day": "19993", "lineCount": 5},
                   {"day": 19986, "lineCount": 99}, {"day": 20001, "lineCount": 99}]})");
    ASSERT_EQ(1728000100 / 86400, 20000);
    SplitURL url = split(withTrends.URLForTrendsImage(320, 96));
    const std::map<QString, QString> expected = {
        {U("cht"), U("bvs")},
        {U("chs"), U("320x96")},
        // 10 on the oldest day, 5 on the seventh, today absent: 0.
        {U("chd"), U("e:..AAAAAAAAAAf.AAAAAAAAAAAAAA")},
        {U("chxt"), U("x,y")},
        {U("chbh"), U("15,6")},
        {U("chxr"), U("0,-13,0%7C1,0,10")},
        {U("chf"), U("bg,s,ffffff00")},
    };
    EXPECT_EQ(url.pairs, expected);
    // One pixel below a width of 320 the chbh value changes from "15,6" to "12,4".
    EXPECT_EQ(split(withTrends.URLForTrendsImage(319, 96)).pairs[U("chbh")], U("12,4"));

    // Without a timestamp today is day 0: the chart covers days -13 to 0.
    url = split(stats(R"({"trends": [{"day": -13, "lineCount": 4}, {"day": 0, "lineCount": 2}]})")
                    .URLForTrendsImage(320, 96));
    // 4 is the largest count and fills the first place, twelve empty days follow, and 2 of 4 gives
    // 2047, "f.", on day 0.
    EXPECT_EQ(url.pairs[U("chd")], U("e:..AAAAAAAAAAAAAAAAAAAAAAAAf."));
    EXPECT_EQ(url.pairs[U("chxr")], U("0,-13,0%7C1,0,4"));

    // Without any trends there is no chart, and the address is empty.
    EXPECT_TRUE(
        stats(R"({"details": {"timestamp": 1728000100}})").URLForTrendsImage(320, 96).isEmpty());
}

TEST(VXGroupStatsCharts, MessageChartNeedsOneMessageAndOrdersTextVoiceImagePacks) {
    SplitURL url = split(stats(R"({"details": {"textCount": 8, "imageCount": 2, "voiceCount": 4,
                                               "packCount": 0}})")
                             .URLForMessageStatsImage(320, 96));
    // The counts are scaled against the largest, 8, and not against their sum: 4 gives 2047 and 2
    // gives 1023, which is 15 x 64 + 63 and so "P.".
    const std::map<QString, QString> expected = {
        {U("cht"), U("p3")},
        {U("chs"), U("320x96")},
        // text 4095, voice 2047, image 1023, packs 0.
        {U("chd"), U("e:..f.P.AA")},
        {U("chl"), U("Text%7CVoice%7CImage%7CPacks")},
        {U("chf"), U("bg,s,ffffff00")},
    };
    EXPECT_EQ(url.pairs, expected);
    EXPECT_EQ(split(stats(R"({"details": {"textCount": 5}})").URLForMessageStatsImage(320, 96))
                  .pairs[U("chd")],
              U("e:..AAAAAA"));
    // Counts whose sum passes 64 bits still make the chart.
    EXPECT_EQ(split(stats(R"({"details":{"textCount":9223372036854775807,"voiceCount":1}})")
                        .URLForMessageStatsImage(320, 96))
                  .pairs[U("chd")],
              U("e:..AAAAAA"));
    // Four counts at the 64-bit limit are equal, so each is scaled to 4095. Adding them up in 64
    // bits to see whether there is a message would overflow.
    EXPECT_EQ(split(stats(R"({"details": {"textCount": 9223372036854775807, "voiceCount":
                                          9223372036854775807, "imageCount": 9223372036854775807,
                                          "packCount": 9223372036854775807}})")
                        .URLForMessageStatsImage(320, 96))
                  .pairs[U("chd")],
              U("e:........"));
    EXPECT_TRUE(stats(R"({"details": {"name": "x", "textCount": 0}})")
                    .URLForMessageStatsImage(320, 96)
                    .isEmpty());
}

} // namespace
