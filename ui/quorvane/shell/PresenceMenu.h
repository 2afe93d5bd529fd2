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

// Stand-in for the lists' presence menu: Online, Away, Busy, Invisible and Offline, each
// asking the account's "SetPresenceStatus" command for that status.
class StandInPresenceMenuFactory final : public PresenceMenuFactory {
public:
    QMenu* makeMenu(ServiceHandle* service, QWidget* parent) override;

    // Asks the account (the user's own when null) for the online status.
    static void setPresenceStatus(ServiceHandle* service, int status);
};

} // namespace shell
