#pragma once

#include "ui/quorvane/lists/common/VXSectionedDataSource.h"

#include "core/api/ScopedSubscription.h"
#include "platform/foundation/TimerService.h"

#include <memory>

namespace ui {
class VXDelayedUpdater;
} // namespace ui

namespace locationui {
class LocationPluginPort;
} // namespace locationui

namespace lists {

class HomeViewController;

// The home list's sections, in this order: "Account" with the friend-request row while
// requests wait, "Services" with the row of the user's own account, and "Location" while the
// location plug-in is shown. Every change of what they show leads to one rebuild 0.1 s
// after the last of a burst.
class HomeListDataSource final : public VXSectionedDataSource {
public:
    // Subscribes, lets the location plug-in announce itself, and builds the sections at once.
    HomeListDataSource(HomeViewController& controller, locationui::LocationPluginPort& location,
                       platform::TimerService& timers);
    ~HomeListDataSource() override;

    void update();
    // Rebuilds, then reloads the outline and opens every section.
    void realUpdate();
    void rebuildItems();

    [[nodiscard]] bool bShowLocation() const { return bShowLocation_; }
    [[nodiscard]] ui::VXDelayedUpdater* delayedUpdater() const { return delayedUpdater_.get(); }

private:
    void buildAccountSection();
    void buildServicesSection();
    void buildLocationSection();
    void addSection(const QString& title, std::shared_ptr<VXSectionedItem> row);

    HomeViewController& controller_;
    locationui::LocationPluginPort& location_;
    bool bShowLocation_ = false;
    std::unique_ptr<ui::VXDelayedUpdater> delayedUpdater_;
    api::ScopedSubscription servicesChanged_;
    api::ScopedSubscription myService_;
    api::ScopedSubscription awaitingContacts_;
    api::ScopedSubscription showPlugin_;
    api::ScopedSubscription hidePlugin_;
    api::ScopedSubscription userDataUpdated_;
    api::ScopedSubscription locationModeChanged_;
    api::ScopedSubscription creditBalance_;
};

} // namespace lists
