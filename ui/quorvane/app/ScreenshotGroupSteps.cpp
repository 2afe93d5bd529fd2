// The screenshot run's group pictures: the demo's hikers' group window with its statistics.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "core/api/ApiGroups.h"
#include "ui/quorvane/app/GroupStatisticsWindow.h"
#include "ui/quorvane/groups/GroupStatisticsView.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include <QWidget>

namespace {

// The demo world's hikers' group, which the user is a member of.
constexpr long long kHikers = 7001;

} // namespace

void ScreenshotDriver::addGroupStatisticsSteps() {
    const auto window = [this]() -> app::GroupStatisticsWindow* {
        return dynamic_cast<app::GroupStatisticsWindow*>(
            shell_.delegate().groupPropertiesController(kHikers));
    };
    step(
        "group-statistics", [] { return api::VX_GetGroup(kHikers, false) != nullptr; },
        [this] {
            shell_.delegate().showGroupPropertiesForGroup(api::VX_GetGroup(kHikers, false));
        });
    step(
        "group-statistics-shown",
        [this, window] {
            app::GroupStatisticsWindow* const shown = window();
            return shown != nullptr && !shown->statisticsView()->isShowingLoadingView() &&
                   settle(1500);
        },
        [this, window] {
            auto* const widget =
                const_cast<QWidget*>(static_cast<const QWidget*>(window()->windowHandle()));
            save(widget, "group-statistics");
            widget->close();
        });
}
