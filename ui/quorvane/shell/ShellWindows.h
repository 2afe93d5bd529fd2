#pragma once

#include "ui/common/WindowRegistry.h"

#include <memory>

struct ServiceHandle;

namespace Q {
class Group;
} // namespace Q

namespace shell {

// A secondary window of the application: the application delegate owns its controller from
// the first request until the window closes.
class ShellWindow : public ui::RegisteredWindow {
public:
    // Brings the window forward, loading it first when it has not been shown yet.
    virtual void showWindow() = 0;
};

// The sign-in and account window.
class ServiceEditWindow : public ShellWindow {
public:
    // The account the window works on; the window keeps its own reference.
    virtual void setService(ServiceHandle* service) = 0;
};

// Contact search and adding contacts by user name.
class ContactDiscoveryWindow : public ShellWindow {
public:
    virtual void showSearchTab() = 0;
    virtual void showAddContactTab() = 0;
};

// A group's properties.
class GroupDetailWindow : public ShellWindow {
public:
    // Loads the group's data into the window without showing it.
    virtual void setGroupWithHandle(Q::Group* group) = 0;
};

// Makes the controllers of the secondary windows. Each call makes a new controller whose
// window is not shown yet.
class ShellWindowFactory {
public:
    virtual ~ShellWindowFactory() = default;

    virtual std::unique_ptr<ShellWindow> makeSettingsWindow() = 0;
    // A window without an account; setService gives it one.
    virtual std::unique_ptr<ServiceEditWindow> makeServiceEditWindow() = 0;
    // A window on the user's own account.
    virtual std::unique_ptr<ServiceEditWindow> makeServiceEditWindowForPrimaryService() = 0;
    virtual std::unique_ptr<ContactDiscoveryWindow> makeContactDiscoveryWindow() = 0;
    virtual std::unique_ptr<ShellWindow> makeGroupDiscoveryWindow() = 0;
    virtual std::unique_ptr<ShellWindow> makeJoinGroupWindow() = 0;
    virtual std::unique_ptr<ShellWindow> makeCreateGroupWindow() = 0;
    virtual std::unique_ptr<ShellWindow> makeStoreWindow() = 0;
    virtual std::unique_ptr<ShellWindow> makeNotificationsWindow() = 0;
    virtual std::unique_ptr<ShellWindow> makeLocationWindow() = 0;
    virtual std::unique_ptr<GroupDetailWindow> makeGroupDetailWindow() = 0;

protected:
    ShellWindowFactory() = default;
    ShellWindowFactory(const ShellWindowFactory&) = default;
    ShellWindowFactory& operator=(const ShellWindowFactory&) = default;
};

} // namespace shell
