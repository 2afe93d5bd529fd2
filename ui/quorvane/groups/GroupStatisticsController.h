#pragma once

#include "ui/common/DomNode.h"
#include "ui/common/VXGroupStats.h"
#include "ui/quorvane/groups/GroupStatsTop25Item.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace groups {

// The statistics tab of a group page: loads the group's statistics from the application's
// statistics scheme each time it is shown and turns them into the page's content (the totals,
// the 14-day trend chart, the 25 most active members, the runners-up and the message-type
// chart). The view does the loading and drawing; this decides what is shown.
class GroupStatisticsController {
public:
    static constexpr int kChartWidth = 320;
    static constexpr int kChartHeight = 96;
    static constexpr int kChartBoxHeight = 116;
    static constexpr std::size_t kRowsPerTable = 25;

    explicit GroupStatisticsController(GroupStatsTop25Item::ContactNameLookup lookup = {});

    void setGroupId(std::int64_t groupId) { groupId_ = groupId; }
    [[nodiscard]] std::int64_t groupId() const { return groupId_; }
    // "quorvane-vidizerir://get_group_stats?group_id=<id>".
    [[nodiscard]] static QString statsURL(std::int64_t groupId);
    // What a chart's box says when its picture does not load.
    [[nodiscard]] static QString chartNotAvailableText();

    // A load started: the page shows its loading view until it ends.
    void loadStarted() { loading_ = true; }
    [[nodiscard]] bool isLoading() const { return loading_; }
    // The reply's bytes (UTF-8 JSON). A JSON object replaces the statistics, or clears them
    // when it is not a statistics reply; anything else keeps those shown before.
    void loadFinished(const QByteArray& body);
    // The load failed: the statistics shown before stay.
    void loadFailed(int code);

    [[nodiscard]] const std::optional<ui::VXGroupStats>& stats() const { return stats_; }

    // The content of the page's form: the sections with something to show, or one paragraph
    // "Stats Not Available".
    [[nodiscard]] ui::DomNode buildForm() const;

    // The sections' nodes in order, none when a section has nothing to show.
    [[nodiscard]] std::vector<ui::DomNode> buildOverviewText() const;
    [[nodiscard]] std::vector<ui::DomNode> buildTrendGraph() const;
    [[nodiscard]] std::vector<ui::DomNode> buildTop25() const;
    [[nodiscard]] std::vector<ui::DomNode> buildNext30() const;
    [[nodiscard]] std::vector<ui::DomNode> buildMessageTypePieChart() const;

private:
    [[nodiscard]] ui::DomNode memberTable(const std::vector<json::JSONDictionary>& members,
                                          int firstRank) const;

    GroupStatsTop25Item::ContactNameLookup lookup_;
    std::int64_t groupId_ = 0;
    bool loading_ = false;
    std::optional<ui::VXGroupStats> stats_;
};

} // namespace groups
