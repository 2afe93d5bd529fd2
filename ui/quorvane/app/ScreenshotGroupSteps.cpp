// The screenshot run's group pictures: the demo's hikers' group page with its general,
// location and statistics tabs.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "ui/quorvane/app/GroupPropertiesWindow.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupDetailWindow.h"
#include "ui/quorvane/groups/GroupStatisticsView.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include <QTabWidget>
#include <QWidget>

namespace {

// The demo world's hikers' group, which the user is a member of.
constexpr long long kHikers = 7001;

} // namespace

void ScreenshotDriver::addGroupStatisticsSteps() {
    // Looks the window up anew on each call and gives null while the controller is missing or of
    // another type. The later steps capture this lambda by value, because they run after this
    // function has returned.
    const auto window = [this]() -> groups::GroupDetailWindow* {
        auto* const properties = dynamic_cast<app::GroupPropertiesWindow*>(
            shell_.delegate().groupPropertiesController(kHikers));
        return properties != nullptr ? properties->window() : nullptr;
    };
    step(
        "group-general",
        [] {
            Q::Group* const group = api::VX_GetGroup(kHikers, false);
            api::VX_ReleaseGroup(group);
            // The group has been released by now, so the pointer is only compared with null and
            // not dereferenced.
            return group != nullptr;
        },
        [this] {
            Q::Group* const group = api::VX_GetGroup(kHikers, false);
            shell_.delegate().showGroupPropertiesForGroup(group);
            // Released only after the window has been asked to show the group, which keeps the
            // reference held during that call.
            api::VX_ReleaseGroup(group);
        });
    step(
        "group-general-shown",
        [this, window] {
            groups::GroupDetailWindow* const shown = window();
            // Page 1 is checked here as well, although only the first tab is pictured: the action
            // below switches to tab 1, and the step after it waits a fixed time without checking
            // any data.
            return shown != nullptr && shown->controller().extendedInfoReceived() &&
                   shown->pageIsCurrent(0) && shown->pageIsCurrent(1) && settle(800);
        },
        [this, window] {
            save(window(), "group-general");
            window()->tabs().setCurrentIndex(1);
        });
    step(
        "group-location-shown", [this] { return settle(1500); },
        [this, window] {
            save(window(), "group-location");
            window()->tabs().setCurrentIndex(groups::GroupDetailController::kStatisticsTab);
        });
    step(
        "group-statistics-shown",
        [this, window] {
            groups::GroupDetailWindow* const shown = window();
            // The loading view must be gone before settling starts, otherwise the picture could
            // show it in place of the statistics.
            return shown != nullptr && !shown->statisticsView().isShowingLoadingView() &&
                   settle(1500);
        },
        [this, window] {
            save(window(), "group-statistics");
            window()->close();
        });
}
