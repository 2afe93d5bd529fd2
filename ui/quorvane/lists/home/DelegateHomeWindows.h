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

} // namespace lists
