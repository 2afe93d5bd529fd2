/*
 * Builds chart image addresses from a map of query parameters. The setters each write one key, so
 * a repeated call replaces the earlier value, and URL() joins the map to the service address. The
 * static encoders turn numbers into the two-character data format that setData expects from its
 * caller. The host override is shared by all charts in the process.
 */
#include "ui/common/VXGoogleChart.h"

#include "ui/common/VXQuery.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-.";
constexpr int kAlphabetSize = 64;
// The largest value two characters can hold: 64 * 64 - 1.
constexpr std::int64_t kExtendedTop = 4095;
// Wide enough for a 64-bit count times 4095.
__extension__ using Wide = __int128;

QString& hostOverride() {
    static QString host;
    return host;
}

} // namespace

void VXGoogleChart::setType(const QString& type) {
    params_[QStringLiteral("cht")] = type;
}

void VXGoogleChart::setWidth(int width, int height) {
    params_[QStringLiteral("chs")] = QStringLiteral("%1x%2").arg(width).arg(height);
}

void VXGoogleChart::setData(const QString& data) {
    params_[QStringLiteral("chd")] = data;
}

QChar VXGoogleChart::simpleEncode(int index) {
    return QChar::fromLatin1(kAlphabet[std::clamp(index, 0, kAlphabetSize - 1)]);
}

// Writes the value as two base-64 digits, high digit first: 1000 is 15 * 64 + 40, which gives
// "Po".
QString VXGoogleChart::extendedEncode(std::int64_t value) {
    const int held = static_cast<int>(std::clamp<std::int64_t>(value, 0, kExtendedTop));
    QString out;
    out += simpleEncode(held / kAlphabetSize);
    out += simpleEncode(held % kAlphabetSize);
    return out;
}

QString VXGoogleChart::extendedEncodeWithScaling(const std::vector<std::int64_t>& values) {
    QString out = QStringLiteral("e:");
    // Starting at 0 keeps the divisor from going negative; when no value is above 0, the check
    // below avoids dividing by zero and each value encodes as "AA". For 5, 10 and -3 the scaled
    // values are 2047, 4095 and 0, giving "e:f...AA".
    std::int64_t largest = 0;
    for (const std::int64_t value : values) {
        largest = std::max(largest, value);
    }
    for (const std::int64_t value : values) {
        // Wide arithmetic: a count times 4095 may not fit 64 bits, and a negative count far
        // below the largest scales to less than any 64-bit number; held to the range in it.
        const Wide scaled = largest == 0 ? 0 : static_cast<Wide>(value) * kExtendedTop / largest;
        out += extendedEncode(static_cast<std::int64_t>(std::clamp<Wide>(scaled, 0, kExtendedTop)));
    }
    return out;
}

QString VXGoogleChart::URL() const {
    // The map is ordered by key, so the pairs are handed over in that order, not in the order they
    // were set.
    std::vector<std::pair<QString, QString>> pairs(params_.begin(), params_.end());
    return VXQuery::stringByAddingQueryDictionary(chartAddress(), pairs);
}

QString VXGoogleChart::chartAddress() {
    const QString& host =
        hostOverride().isEmpty() ? QStringLiteral("chart.apis.google.com") : hostOverride();
    return QStringLiteral("http://") + host + QStringLiteral("/chart");
}

void VXGoogleChart::setChartHostOverride(const QString& hostAndPort) {
    hostOverride() = hostAndPort;
}

} // namespace ui
