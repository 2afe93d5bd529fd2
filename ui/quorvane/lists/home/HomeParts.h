#pragma once

struct ServiceHandle;

namespace lists {

// The application's windows and helpers that the home page opens or tells: the application
// delegate's openers and the Facebook helper.
class HomeWindows {
public:
    virtual ~HomeWindows() = default;
    virtual void showStore() = 0;
    virtual void showLocationWindow() = 0;
    virtual void showServiceEditControllerForPrimaryService() = 0;
    virtual void showServiceEditControllerForService(ServiceHandle* service) = 0;
    // Ends the Facebook session (an account was set offline).
    virtual void logoutFacebook() = 0;

protected:
    HomeWindows() = default;
    HomeWindows(const HomeWindows&) = default;
    HomeWindows& operator=(const HomeWindows&) = default;
};

} // namespace lists
