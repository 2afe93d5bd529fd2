#pragma once

struct ServiceHandle;
class QMenu;
class QWidget;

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

// The location plug-in as the home list uses it: its row's menu, and the request to announce
// its state again ("location/show_plugin" or "location/hide_plugin").
class LocationPlugin {
public:
    virtual ~LocationPlugin() = default;
    virtual void updatePluginState() = 0;
    // The location row's context menu, owned by the caller; null for none.
    virtual QMenu* makeLocationMenu(QWidget* parent) = 0;

protected:
    LocationPlugin() = default;
    LocationPlugin(const LocationPlugin&) = default;
    LocationPlugin& operator=(const LocationPlugin&) = default;
};

} // namespace lists
