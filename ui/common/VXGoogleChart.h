#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace ui {

// The address of a chart image drawn by the chart image service: the chart's parameters
// (type "cht", size "chs", data "chd" and whatever the caller adds) as the query of the
// service's "/chart" address.
class VXGoogleChart {
public:
    using Params = std::map<QString, QString>;

    [[nodiscard]] Params& params() { return params_; }
    [[nodiscard]] const Params& params() const { return params_; }
    void setParams(Params params) { params_ = std::move(params); }

    void setType(const QString& type);
    void setWidth(int width, int height);
    void setData(const QString& data);

    // The character of the encoding alphabet at the index, the index held to 0..63.
    [[nodiscard]] static QChar simpleEncode(int index);
    // Two characters for a value of 0..4095; values outside are held to the range, so that
    // no value can fall outside the alphabet.
    [[nodiscard]] static QString extendedEncode(std::int64_t value);
    // "e:" and two characters per value, the values scaled so that the largest one (at least
    // 0) is 4095; negative values encode as 0.
    [[nodiscard]] static QString extendedEncodeWithScaling(const std::vector<std::int64_t>& values);

    // The chart service's address with the parameters as its query.
    [[nodiscard]] QString URL() const;

    // "http://host[:port]/chart"; "host:port" in place of the built-in host (tests, the demo).
    [[nodiscard]] static QString chartAddress();
    static void setChartHostOverride(const QString& hostAndPort);

private:
    Params params_;
};

} // namespace ui
