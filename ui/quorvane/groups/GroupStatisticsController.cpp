/*
 * Turns the reply to a group statistics request into the tree of nodes that the statistics page
 * shows. GroupStatisticsView drives it: it marks the load as started, hands over the reply or the
 * error code, and then puts the markup of buildForm into the page. The parsed statistics are the
 * state in between; loadFinished writes them and the section builders only read them. So the form
 * can be built at any time, also before the first load or while a new one runs, and a failed load
 * leaves the earlier content in place.
 */
#include "ui/quorvane/groups/GroupStatisticsController.h"

#include "support/json/DictionaryJSONReading.h"
#include "ui/common/JSONMembers.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXAPIJSONParser.h"
#include "ui/common/WebViewBuilders.h"

#include <QDebug>

#include <utility>

namespace groups {

namespace {

using ui::DomNode;
namespace wb = ui::WebViewBuilders;

// A detail as it is written into the page: text as it stands, a number as its integer.
QString detailText(const json::JSONDictionary& details, std::string_view key) {
    // A missing key, or a value that is neither text nor an integer, gives an empty string, so
    // callers need no check of their own.
    const json::JSONValue* value = details.find(key);
    if (value == nullptr) {
        return {};
    }
    if (const json::JSONString* text = value->asString()) {
        return QString::fromStdString(*text);
    }
    if (const std::optional<std::int64_t> number = ui::jsonmembers::asInteger(value)) {
        return QString::number(*number);
    }
    return {};
}

// Whether a detail is a non-zero number, or text that is one.
bool detailIsNonZero(const json::JSONDictionary& details, std::string_view key) {
    // Going through the text lets 12 and " 12 " both count as non-zero. Text that is not wholly a
    // number, such as "1,234", fails the conversion and counts as zero, as a missing key does.
    const QString text = detailText(details, key).trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok ? number != 0 : false;
}

DomNode fieldset() {
    return DomNode::element(QStringLiteral("fieldset"));
}

// A fieldset holding one box that shows the chart as its background. The page tells a chart
// that does not load by the box's class.
DomNode chartFieldset(const QString& url, int height) {
    // The view's script finds the box by "div.chart" and reads the picture's address back from the
    // inline style, so the class and the inline background must stay. The box is 116 pixels high
    // for a chart requested at 96, which leaves 10 above and 10 below the centred picture.
    DomNode set = fieldset();
    DomNode& box = set.appendChild(DomNode::element(QStringLiteral("div")));
    box.setClassName(QStringLiteral("chart"));
    box.setAttribute(QStringLiteral("style"),
                     QStringLiteral("background: url(") + url +
                         QStringLiteral(") no-repeat center center;height: ") +
                         QString::number(height) + QStringLiteral("px"));
    return set;
}

// A section: its header, then its fieldset.
std::vector<DomNode> headed(const QString& header, DomNode set) {
    std::vector<DomNode> section;
    section.push_back(wb::headerWithText(header));
    section.push_back(std::move(set));
    return section;
}

} // namespace

GroupStatisticsController::GroupStatisticsController(GroupStatsTop25Item::ContactNameLookup lookup)
    : lookup_(std::move(lookup)) {}

QString GroupStatisticsController::chartNotAvailableText() {
    return ui::LocalizedString("Chart not available");
}

// The id is written unsigned: -1 would appear as 18446744073709551615.
QString GroupStatisticsController::statsURL(std::int64_t groupId) {
    return QStringLiteral("quorvane-vidizerir://get_group_stats?group_id=") +
           QString::number(static_cast<qulonglong>(groupId));
}

void GroupStatisticsController::loadFinished(const QByteArray& body) {
    // Cleared before the reply is parsed, so that the load also counts as ended when the bytes are
    // not a JSON object and the function returns early.
    loading_ = false;
    qInfo("Succeeded! Received %ld bytes of data", static_cast<long>(body.size()));
    const std::optional<json::JSONValue> value =
        json::dictionaryWithJSONString(std::string_view(body.constData(), body.size()), nullptr);
    if (!value || value->asDictionary() == nullptr) {
        return;
    }
    stats_ = ui::VXAPIJSONParser::groupStats(*value);
}

void GroupStatisticsController::loadFailed(int code) {
    loading_ = false;
    qWarning("Connection failed! Error - %d %s", code, qPrintable(statsURL(groupId_)));
}

DomNode GroupStatisticsController::buildForm() const {
    DomNode form = DomNode::element(QStringLiteral("form"));
    // The braced list fixes the order of the sections on the page. Each section is taken by value
    // because the list's elements are const, and their nodes could not be moved into the form
    // otherwise.
    for (std::vector<DomNode> section : {buildOverviewText(), buildTrendGraph(), buildTop25(),
                                         buildNext30(), buildMessageTypePieChart()}) {
        for (DomNode& node : section) {
            form.appendChild(std::move(node));
        }
    }
    // Every builder returns an empty list when it has nothing to show, so a form without children
    // means that no section had content, not just that no statistics were loaded.
    if (form.childCount() == 0) {
        DomNode& set = form.appendChild(fieldset());
        DomNode& paragraph = set.appendChild(DomNode::element(QStringLiteral("p")));
        paragraph.setClassName(QStringLiteral("normalText"));
        paragraph.setInnerText(ui::LocalizedString("Stats Not Available"));
    }
    return form;
}

std::vector<DomNode> GroupStatisticsController::buildOverviewText() const {
    if (!stats_) {
        return {};
    }
    const json::JSONDictionary& details = stats_->details();
    // The name only has to be present, while both counts must be non-zero; otherwise the whole
    // sentence is left out.
    if (details.find("name") == nullptr || !detailIsNonZero(details, "spokenCount") ||
        !detailIsNonZero(details, "lineCount")) {
        return {};
    }
    // The values are the server's: escaped before they go into our markup.
    const QString markup =
        QStringLiteral("A total of <b>%1</b> messages were sent by <b>%2</b> users in group "
                       "<b>%3</b>.")
            .arg(ui::escapeHTML(detailText(details, "lineCount")),
                 ui::escapeHTML(detailText(details, "spokenCount")),
                 ui::escapeHTML(detailText(details, "name")));
    DomNode set = fieldset();
    set.appendChild(wb::rowWithHTML(markup));
    std::vector<DomNode> section;
    section.push_back(std::move(set));
    return section;
}

std::vector<DomNode> GroupStatisticsController::buildTrendGraph() const {
    // Without statistics the address is empty too, so one check covers both cases.
    const QString url = stats_ ? stats_->URLForTrendsImage(kChartWidth, kChartHeight) : QString();
    if (url.isEmpty()) {
        return {};
    }
    return headed(QStringLiteral("14-Day Trend"), chartFieldset(url, kChartBoxHeight));
}

DomNode GroupStatisticsController::memberTable(const std::vector<json::JSONDictionary>& members,
                                               int firstRank) const {
    DomNode set = fieldset();
    // At most 25 rows are written, however many members the reply holds. The rank comes from the
    // position alone: with a first rank of 26, the fifth member (i = 4) is ranked 30.
    for (std::size_t i = 0; i < members.size() && i < kRowsPerTable; ++i) {
        const GroupStatsTop25Item item(members[i], firstRank + static_cast<int>(i), lookup_);
        set.appendChild(wb::rowWithText(
            QStringLiteral("%1 (%2)").arg(item.contactName(), QString::number(item.lineCount())),
            QString::number(item.rank())));
    }
    return set;
}

std::vector<DomNode> GroupStatisticsController::buildTop25() const {
    if (!stats_ || stats_->top25().empty()) {
        return {};
    }
    return headed(QStringLiteral("Top 25"), memberTable(stats_->top25(), 1));
}

std::vector<DomNode> GroupStatisticsController::buildNext30() const {
    if (!stats_ || stats_->next30().empty()) {
        return {};
    }
    // Ranks start at 26 whatever the length of the first table, and the row limit ends them at 50.
    return headed(QStringLiteral("Runners Up"),
                  memberTable(stats_->next30(), static_cast<int>(kRowsPerTable) + 1));
}

std::vector<DomNode> GroupStatisticsController::buildMessageTypePieChart() const {
    const QString url =
        stats_ ? stats_->URLForMessageStatsImage(kChartWidth, kChartHeight) : QString();
    if (url.isEmpty()) {
        return {};
    }
    return headed(QStringLiteral("Message Stats"), chartFieldset(url, kChartBoxHeight));
}

} // namespace groups
