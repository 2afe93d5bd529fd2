#pragma once

#include "support/json/JSONValue.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace ui {

// A group's statistics as the statistics reply gives them: the "details" entries, the member
// objects of "top25" and "next30" in order, and the messages per day.
class VXGroupStats {
public:
    [[nodiscard]] json::JSONDictionary& details() { return details_; }
    [[nodiscard]] const json::JSONDictionary& details() const { return details_; }
    [[nodiscard]] std::vector<json::JSONDictionary>& top25() { return top25_; }
    [[nodiscard]] const std::vector<json::JSONDictionary>& top25() const { return top25_; }
    [[nodiscard]] std::vector<json::JSONDictionary>& next30() { return next30_; }
    [[nodiscard]] const std::vector<json::JSONDictionary>& next30() const { return next30_; }
    // Day number as decimal text -> messages on that day.
    [[nodiscard]] std::map<QString, std::int64_t>& trendsDay() { return trendsDay_; }
    [[nodiscard]] const std::map<QString, std::int64_t>& trendsDay() const { return trendsDay_; }

    // Whether "details" had entries.
    [[nodiscard]] bool isValid() const { return !details_.empty(); }

    // A number of the details, 0 when absent or not a number.
    [[nodiscard]] std::int64_t detailNumber(std::string_view key) const;

    [[nodiscard]] std::int64_t numberOfTextMessages() const { return detailNumber("textCount"); }
    [[nodiscard]] std::int64_t numberOfImageMessages() const { return detailNumber("imageCount"); }
    [[nodiscard]] std::int64_t numberOfVoiceMessages() const { return detailNumber("voiceCount"); }
    [[nodiscard]] std::int64_t numberOfPackMessages() const { return detailNumber("packCount"); }
    [[nodiscard]] QString strNumberOfTextMessages() const;
    [[nodiscard]] QString strNumberOfImageMessages() const;
    [[nodiscard]] QString strNumberOfVoiceMessages() const;
    [[nodiscard]] QString strNumberOfPackMessages() const;

    // The chart of messages per day over the 14 days up to the statistics' day ("timestamp"),
    // oldest first; empty when there are no trends.
    [[nodiscard]] QString URLForTrendsImage(int width, int height) const;
    // The pie chart of messages by type (text, voice, image, pack); empty when all are 0.
    [[nodiscard]] QString URLForMessageStatsImage(int width, int height) const;

private:
    json::JSONDictionary details_;
    std::vector<json::JSONDictionary> top25_;
    std::vector<json::JSONDictionary> next30_;
    std::map<QString, std::int64_t> trendsDay_;
};

} // namespace ui
