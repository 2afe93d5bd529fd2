#pragma once

struct ServiceHandle;
class QMenu;
class QWidget;

namespace shell {

// Makes the presence menu of an account (the state button's menu and the tile's "Status"
// submenu). The caller owns the menu.
class PresenceMenuFactory {
public:
    virtual ~PresenceMenuFactory() = default;
    // For the user's own account when the service is null.
    virtual QMenu* makeMenu(ServiceHandle* service, QWidget* parent) = 0;

protected:
    PresenceMenuFactory() = default;
    PresenceMenuFactory(const PresenceMenuFactory&) = default;
    PresenceMenuFactory& operator=(const PresenceMenuFactory&) = default;
};

} // namespace shell
