/*
 * Reads message counts out of a group's statistics and turns them into chart addresses. Both chart
 * methods gather their numbers, scale them through VXGoogleChart's extended encoding and add the
 * axis, label and background parameters. When there is nothing to draw they return an empty text,
 * which callers should check before loading an image.
 */
#include "ui/common/VXGroupStats.h"

#include "ui/common/JSONMembers.h"
#include "ui/common/VXGoogleChart.h"

#include <algorithm>
#include <vector>

namespace ui {

std::int64_t VXGroupStats::detailNumber(std::string_view key) const {
    return jsonmembers::integer(details_, key);
}

// These texts are plain digits, without the locale's grouping marks.
QString VXGroupStats::strNumberOfTextMessages() const {
    return QString::number(numberOfTextMessages());
}
QString VXGroupStats::strNumberOfImageMessages() const {
    return QString::number(numberOfImageMessages());
}
QString VXGroupStats::strNumberOfVoiceMessages() const {
    return QString::number(numberOfVoiceMessages());
}
QString VXGroupStats::strNumberOfPackMessages() const {
    return QString::number(numberOfPackMessages());
}

namespace {

constexpr int kTrendDays = 14;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr char kTransparentBackground[] = "bg,s,ffffff00";

} // namespace

QString VXGroupStats::URLForTrendsImage(int width, int height) const {
    if (trendsDay_.empty()) {
        return {};
    }
    // Whole days since the epoch, the numbering trendsDay_ uses for its keys: a timestamp of
    // 1000000000 is day 11574, so the chart covers days 11561 to 11574.
    const auto today =
        static_cast<std::int64_t>(jsonmembers::integer32(details_, "timestamp")) / kSecondsPerDay;
    std::vector<std::int64_t> values;
    std::int64_t largest = 0;
    for (std::int64_t day = today - (kTrendDays - 1); day <= today; ++day) {
        const auto found = trendsDay_.find(QString::number(day));
        // A day without an entry counts as 0, which keeps the chart at 14 bars and each bar in its
        // place.
        const std::int64_t value = found != trendsDay_.end() ? found->second : 0;
        values.push_back(value);
        largest = std::max(largest, value);
    }
    VXGoogleChart chart;
    chart.setType(QStringLiteral("bvs"));
    chart.setWidth(width, height);
    chart.setData(VXGoogleChart::extendedEncodeWithScaling(values));
    chart.params()[QStringLiteral("chxt")] = QStringLiteral("x,y");
    // Narrow charts get thinner bars and smaller gaps so that the 14 bars take less room.
    chart.params()[QStringLiteral("chbh")] =
        width < 320 ? QStringLiteral("12,4") : QStringLiteral("15,6");
    // Labels the first axis from -13 to 0, days relative to the last one, and the second from 0 to
    // the largest count. The encoding scales that same count to its top value, so axis and bars
    // agree. %7C is an encoded "|" between the two ranges.
    chart.params()[QStringLiteral("chxr")] =
        QStringLiteral("0,-13,0%7C1,0,") + QString::number(largest);
    chart.params()[QStringLiteral("chf")] = QString::fromLatin1(kTransparentBackground);
    return chart.URL();
}

QString VXGroupStats::URLForMessageStatsImage(int width, int height) const {
    // The order must match the labels in "chl" below, since slices and labels are paired by
    // position.
    const std::vector<std::int64_t> counts = {numberOfTextMessages(), numberOfVoiceMessages(),
                                              numberOfImageMessages(), numberOfPackMessages()};
    // The counts are the server's: four of them may add up past 64 bits.
    __extension__ using Wide = __int128;
    // Used only to see whether there is anything to draw; the encoder scales by the largest count,
    // not by the sum.
    Wide sum = 0;
    for (const std::int64_t count : counts) {
        sum += count;
    }
    if (sum == 0) {
        return {};
    }
    VXGoogleChart chart;
    chart.setType(QStringLiteral("p3"));
    chart.setWidth(width, height);
    chart.setData(VXGoogleChart::extendedEncodeWithScaling(counts));
    chart.params()[QStringLiteral("chl")] = QStringLiteral("Text%7CVoice%7CImage%7CPacks");
    chart.params()[QStringLiteral("chf")] = QString::fromLatin1(kTransparentBackground);
    return chart.URL();
}

} // namespace ui
