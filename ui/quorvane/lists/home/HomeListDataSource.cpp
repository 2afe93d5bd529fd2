/*
 * Builds the home list's sections and rows and keeps them current. Account, variable and plug-in
 * events go through update(), which only marks the delayed updater; once its delay has passed,
 * realUpdate() rebuilds the whole list from the current state and has the controller reload the
 * outline. The plug-in's show and hide events also flip bShowLocation_, which decides whether the
 * location section is built. A rebuild that finds no friend requests calls back into the
 * controller to close their page.
 */
#include "ui/quorvane/lists/home/HomeListDataSource.h"

#include "core/api/Events.h"
#include "ui/quorvane/lists/home/HomeListItems.h"
#include "ui/quorvane/lists/home/HomeViewController.h"
#include "ui/quorvane/lists/home/LocationListItem.h"
#include "ui/quorvane/lists/home/ServiceListItem.h"

#include "core/api/ApiServices.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXDelayedUpdater.h"
#include "ui/quorvane/location/LocationPluginPort.h"

namespace lists {

namespace {

constexpr double kUpdateDelaySeconds = 0.1;

} // namespace

HomeListDataSource::HomeListDataSource(HomeViewController& controller,
                                       locationui::LocationPluginPort& location,
                                       platform::TimerService& timers)
    : controller_(controller), location_(location) {
    servicesChanged_ = api::subscribe<api::events::ServicesChanged>([this] { update(); });
    ServiceHandle* const mine = api::VX_GetMyService();
    myService_ = api::ScopedSubscription::Service(mine, [this] { update(); });
    api::VX_ReleaseService(mine);
    awaitingContacts_ =
        api::ScopedSubscription::Variable("Connection/AwaitingContacts", [this] { update(); });
    // Only a change of state asks for a rebuild: a second show event while the section is on does
    // nothing.
    showPlugin_ = api::subscribe<api::events::LocationShowPlugin>([this] {
        if (!bShowLocation_) {
            bShowLocation_ = true;
            update();
        }
    });
    hidePlugin_ = api::subscribe<api::events::LocationHidePlugin>([this] {
        if (bShowLocation_) {
            bShowLocation_ = false;
            update();
        }
    });
    userDataUpdated_ = api::subscribe<api::events::UserDataUpdated>([this] { update(); });
    locationModeChanged_ = api::subscribe<api::events::LocationModeChanged>([this] { update(); });
    // The plug-in's answer comes before the updater exists: the rebuild below shows it.
    location.updatePluginState();
    creditBalance_ = api::ScopedSubscription::Variable("credits/balance", [this] { update(); });
    delayedUpdater_ = std::make_unique<ui::VXDelayedUpdater>([this] { realUpdate(); },
                                                             kUpdateDelaySeconds, timers);
    // Called directly, not through update(), so that the list is filled before the constructor
    // returns and no reload reaches a controller that does not hold this source yet.
    rebuildItems();
}

HomeListDataSource::~HomeListDataSource() {
    // The updater goes first, so that no rebuild starts while the rest is taken down. An event
    // that still arrives finds delayedUpdater_ null in update() and leads to no rebuild.
    delayedUpdater_->setSuspended(true);
    delayedUpdater_.reset();
    servicesChanged_.reset();
    myService_.reset();
    awaitingContacts_.reset();
    showPlugin_.reset();
    hidePlugin_.reset();
    userDataUpdated_.reset();
    locationModeChanged_.reset();
    creditBalance_.reset();
    // A late change of the account must not find this source through its row.
    for (const VXSectionRowsPtr& rows : items()) {
        for (const std::shared_ptr<VXSectionedItem>& row : *rows) {
            if (auto* service = dynamic_cast<ServiceListItem*>(row.get())) {
                service->setController(nullptr);
            }
        }
    }
}

void HomeListDataSource::update() {
    if (delayedUpdater_ != nullptr) {
        delayedUpdater_->setNeedsUpdate(true);
    }
}

void HomeListDataSource::realUpdate() {
    rebuildItems();
    controller_.reloadOutline();
}

void HomeListDataSource::rebuildItems() {
    // addSection() appends, so without emptying both lists a second rebuild would show the
    // sections twice.
    setItems({});
    setSections({});
    buildAccountSection();
    buildServicesSection();
    if (bShowLocation_) {
        buildLocationSection();
    }
}

// Titles and row lists are matched by position: both must grow together, so that title n belongs
// to rows n.
void HomeListDataSource::addSection(const QString& title, std::shared_ptr<VXSectionedItem> row) {
    mutableSections().push_back(title);
    mutableItems().push_back(std::make_shared<VXSectionRows>(VXSectionRows{std::move(row)}));
}

void HomeListDataSource::buildAccountSection() {
    std::shared_ptr<ContactRequestsItem> requests = ContactRequestsItem::item();
    if (requests == nullptr) {
        // The last request has gone: the friend-request page closes with it.
        controller_.navigationBack();
        // The section is left out rather than left empty, so "Services" moves up to index 0.
        return;
    }
    addSection(ui::LocalizedString("Account"), std::move(requests));
}

void HomeListDataSource::buildServicesSection() {
    ServiceHandle* const mine = api::VX_GetMyService();
    auto row = std::make_shared<ServiceListItem>(mine, &controller_);
    api::VX_ReleaseService(mine);
    addSection(ui::LocalizedString("Services"), std::move(row));
}

void HomeListDataSource::buildLocationSection() {
    addSection(ui::LocalizedString("Location"), LocationListItem::item(location_));
}

} // namespace lists
