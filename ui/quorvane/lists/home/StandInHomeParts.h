#pragma once

#include "ui/quorvane/lists/home/HomeParts.h"

namespace shell {
class FacebookConnect;
class QuorvaneAppDelegate;
} // namespace shell

namespace lists {

// The home page's windows through the application delegate and its Facebook helper.
class DelegateHomeWindows final : public HomeWindows {
public:
    DelegateHomeWindows(shell::QuorvaneAppDelegate& delegate, shell::FacebookConnect& facebook)
        : delegate_(delegate), facebook_(facebook) {}

    void showStore() override;
    void showLocationWindow() override;
    void showServiceEditControllerForPrimaryService() override;
    void showServiceEditControllerForService(ServiceHandle* service) override;
    void logoutFacebook() override;

private:
    shell::QuorvaneAppDelegate& delegate_;
    shell::FacebookConnect& facebook_;
};

// Stands in for the location plug-in until it exists: there is no plug-in to show, so it
// announces itself hidden, and its row has no menu.
class StandInLocationPlugin final : public LocationPlugin {
public:
    void updatePluginState() override;
    QMenu* makeLocationMenu(QWidget* parent) override;
};

} // namespace lists
