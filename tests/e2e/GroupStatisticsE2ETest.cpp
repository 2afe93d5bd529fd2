// A group's statistics in the program against the demo world of the test chat server: the
// group's window loads them through the statistics scheme over the chat connection and its
// page shows the totals, the ranked members and the charts; a group the server does not know
// shows "Stats Not Available"; a chart whose picture does not load says so in its box.

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "tests/support/ui/ProgramWindows.h"
#include "tests/support/web/PageScript.h"
#include "ui/common/VXGoogleChart.h"
#include "ui/quorvane/app/GroupPropertiesWindow.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupDetailWindow.h"
#include "ui/quorvane/groups/GroupStatisticsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr long long kHikers = 7001;

class GroupStatisticsE2ETest : public e2e::DemoProgramTest {
protected:
    GroupStatisticsE2ETest() : DemoProgramTest("qv-groupstats") {}

    // Opens the group's page as the group list does, chooses its statistics tab and waits for
    // the statistics to show.
    groups::GroupStatisticsView* openStatistics(long long groupId) {
        Q::Group* group = api::VX_GetGroup(groupId, true);
        program_->shell().delegate().showGroupPropertiesForGroup(group);
        api::VX_ReleaseGroup(group);
        auto* properties = dynamic_cast<app::GroupPropertiesWindow*>(
            program_->shell().delegate().groupPropertiesController(groupId));
        EXPECT_NE(properties, nullptr);
        if (properties == nullptr || properties->window() == nullptr) {
            return nullptr;
        }
        properties->window()->tabs().setCurrentIndex(groups::GroupDetailController::kStatisticsTab);
        groups::GroupStatisticsView* view = &properties->window()->statisticsView();
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            return !view->isShowingLoadingView() &&
                   js(*view, QStringLiteral("document.forms[0].childNodes.length")).toInt() > 0;
        }));
        return view;
    }

    static QVariant js(groups::GroupStatisticsView& view, const QString& script) {
        return qvtest::pageScript(*view.page(), script);
    }
};

TEST_F(GroupStatisticsE2ETest, AGroupsWindowShowsItsStatisticsFromTheServer) {
    ASSERT_TRUE(server_.started());
    // The chart service refuses at once: nothing listens on that port.
    ui::VXGoogleChart::setChartHostOverride(QStringLiteral("127.0.0.1:1"));
    struct Restore {
        ~Restore() { ui::VXGoogleChart::setChartHostOverride({}); }
    } restore;
    startAndSignIn();

    groups::GroupStatisticsView* view = openStatistics(kHikers);
    ASSERT_NE(view, nullptr);
    const QString totals = js(*view, QStringLiteral("document.querySelector('p.normalText')"
                                                    ".textContent"))
                               .toString();
    EXPECT_TRUE(totals.startsWith(QStringLiteral("A total of ")) &&
                totals.endsWith(QStringLiteral(" users in group Hikers.")))
        << totals.toStdString();
    // The same totals the controller built from the reply.
    const ui::VXGroupStats& stats = *view->controller().stats();
    EXPECT_EQ(js(*view, QStringLiteral("document.querySelectorAll('p.normalText b')[0]"
                                       ".textContent"))
                  .toString(),
              QString::number(stats.detailNumber("lineCount")));
    EXPECT_EQ(js(*view, QStringLiteral("Array.prototype.map.call(document.querySelectorAll('h2'),"
                                       "function(h){return h.textContent;}).join('|')"))
                  .toString(),
              QStringLiteral("14-Day Trend|Top 25|Message Stats"));
    // One row per member of the reply's top 25, ranked from 1.
    EXPECT_EQ(js(*view, QStringLiteral("document.querySelectorAll('.row label').length")).toInt(),
              static_cast<int>(stats.top25().size()));
    EXPECT_EQ(
        js(*view, QStringLiteral("document.querySelector('.row label').textContent")).toString(),
        QStringLiteral("1"));
    EXPECT_TRUE(js(*view, QStringLiteral("document.querySelector('h2 + fieldset > div').style"
                                         ".backgroundImage"))
                    .toString()
                    .contains(QStringLiteral("/chart?")));
    // Both charts fail to load and their boxes say so in plain text.
    const QString boxes =
        QStringLiteral("Array.prototype.map.call(document.querySelectorAll('div.chart'),"
                       "function(b){return b.className+':'+b.textContent;}).join('|')");
    const QString missing = QStringLiteral("chart unavailable:Chart not available");
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        return js(*view, boxes).toString() == missing + u'|' + missing;
    })) << js(*view, boxes).toString().toStdString();
}

TEST_F(GroupStatisticsE2ETest, AGroupTheServerDoesNotKnowShowsStatsNotAvailable) {
    ASSERT_TRUE(server_.started());
    startAndSignIn();

    groups::GroupStatisticsView* view = openStatistics(9999);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(js(*view, QStringLiteral("document.forms[0].textContent")).toString(),
              QStringLiteral("Stats Not Available"));
}

} // namespace
