/*
 * Turns an account's record into presence menu entries and carries out the chosen one.
 * itemClicked() sends a status to setState(), which asks the menu's account, or goes through
 * setGlobalState() when the menu has none. A refused status leads to the account's edit window,
 * opened through HomeWindows. The menu holds one reference of its account from construction to
 * destruction, and every handle fetched along the way is released again.
 */
#include "ui/quorvane/lists/home/MnuService.h"

#include "ui/quorvane/lists/home/HomeParts.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "ui/common/ConnectionState.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/QuorvaneLocalization.h"

#include <array>

namespace lists {

namespace {

// The most accounts one global change asks.
constexpr std::uint32_t kMaxServices = 100;

bool isPrimary(ServiceHandle* service) {
    // VX_GetMyService hands over a reference, which is released once the handles have been
    // compared; only the pointer values matter here.
    ServiceHandle* const mine = api::VX_GetMyService();
    const bool primary = mine == service;
    api::VX_ReleaseService(mine);
    return primary;
}

} // namespace

std::size_t setPresenceStatus(ServiceHandle* service, int status) {
    return api::call<api::commands::SetPresenceStatus>(service, status);
}

// Both branches leave the menu with one reference of its own, which the destructor gives back.
MnuService::MnuService(ServiceHandle* service, HomeWindows& windows)
    : hService_(service != nullptr ? api::VX_RetainService(service) : api::VX_GetMyService()),
      windows_(windows) {
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(hService_, &record);
    struct Status {
        int status;
        bool separatorBefore;
    };
    // The order here is the order on screen, and a true flag puts a line before the entry. That
    // makes three groups: 1, then 2, 5 and 3, then 0.
    constexpr std::array<Status, 5> kStatuses{
        {{1, false}, {2, true}, {5, false}, {3, false}, {0, true}}};
    // The tick follows the status the account was asked for, not the one it has reached, so an
    // account that is still signing in already shows its choice.
    for (const Status& status : kStatuses) {
        items_.push_back({ui::QuorvaneLocalization::stringForOnlineStatus(status.status),
                          Action::SetState, status.status,
                          record.nDesiredOnlineStatus == status.status, status.separatorBefore});
    }
    // Tests the argument, not hService_: a menu that fell back to the user's own account gets no
    // edit entry.
    if (service != nullptr) {
        items_.push_back(
            {ui::LocalizedString("Edit Service..."), Action::EditService, 0, false, true});
    }
    if (record.hServiceType != nullptr) {
        // Nothing in the program removes an account, so the item cannot be chosen.
        items_.push_back(
            {ui::LocalizedString("Delete Service"), Action::DeleteService, 0, false, false, false});
    }
}

MnuService::~MnuService() {
    api::VX_ReleaseService(hService_);
}

QString MnuService::title() const {
    return ui::LocalizedString("Service");
}

// The new account is retained before the old one is released, so passing the same account again
// cannot drop its last reference. The entries stay as the constructor made them.
void MnuService::setHService(ServiceHandle* service) {
    ServiceHandle* const old = hService_;
    hService_ = api::VX_RetainService(service);
    api::VX_ReleaseService(old);
}

void MnuService::itemClicked(const Entry& entry) {
    switch (entry.action) {
    case Action::SetState:
        setState(entry.tag);
        break;
    case Action::EditService:
        editService();
        break;
    case Action::DeleteService:
        break;
    }
}

void MnuService::setState(int status) {
    if (hService_ == nullptr) {
        setGlobalState(status);
        return;
    }
    if (setPresenceStatus(hService_, status) == 0) {
        windows_.showServiceEditControllerForPrimaryService();
    }
    // Going offline on the user's own account also ends the Facebook session, whatever the command
    // answered.
    if (status == 0 && isPrimary(hService_)) {
        windows_.logoutFacebook();
    }
}

void MnuService::setGlobalState(int status) {
    std::array<ServiceHandle*, kMaxServices> services{};
    // Passed in as the room in the array; afterwards it bounds the loops as the number of handles
    // received.
    std::uint32_t count = kMaxServices;
    api::VX_GetServices(services.data(), &count);
    bool allAccepted = true;
    // Offline is asked of the user's own account alone. Any other status goes to the accounts in
    // turn and stops at the first refusal: if the second of three refuses, the third is not asked
    // and the edit window opens.
    if (status == 0) {
        ServiceHandle* const mine = api::VX_GetMyService();
        allAccepted = setPresenceStatus(mine, status) != 0;
        api::VX_ReleaseService(mine);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (setPresenceStatus(services[i], status) == 0) {
                allAccepted = false;
                break;
            }
        }
    }
    // Covers all the handles received, including those the loop above did not reach after a
    // refusal.
    for (std::uint32_t i = 0; i < count; ++i) {
        api::VX_ReleaseService(services[i]);
    }
    if (status != 0 && allAccepted) {
        return;
    }
    windows_.showServiceEditControllerForPrimaryService();
    if (status == 0) {
        windows_.logoutFacebook();
    }
}

void MnuService::editService() {
    // Offline (0) as well as connected; not while a connection is being made or ended.
    const int state = api::VX_GetVariableInt("connection.state");
    if (state == 0 || ui::isConnectedState(state)) {
        windows_.showServiceEditControllerForService(hService_);
    }
}

} // namespace lists
