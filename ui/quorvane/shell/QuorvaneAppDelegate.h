#pragma once

#include "ui/quorvane/shell/ShellWindows.h"

#include "core/api/ScopedSubscription.h"
#include "ui/common/WindowRegistry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct ServiceHandle;

namespace Q {
class Group;
} // namespace Q

namespace session {
class ClientSession;
} // namespace session

namespace ui {
class AlertPresenter;
} // namespace ui

namespace shell {

class AppDelegateHost;
class ShellParts;

// The application's delegate: brings the core and the shell's objects up in their fixed
// order once launching has finished, builds the main window, opens the sign-in window when
// the user is offline, owns the secondary windows (one controller of each kind from its
// first request until its window closes, and one group window per group), answers the tile's
// menu, and on quit lets go of the group windows, signs out of Facebook and ends its
// subscription. Main thread only; one at a time.
class QuorvaneAppDelegate final {
public:
    QuorvaneAppDelegate(session::ClientSession& session, ShellParts& parts,
                        ShellWindowFactory& windows, AppDelegateHost& host);
    ~QuorvaneAppDelegate();
    QuorvaneAppDelegate(const QuorvaneAppDelegate&) = delete;
    QuorvaneAppDelegate& operator=(const QuorvaneAppDelegate&) = delete;

    // There is no updater on this platform, so the application menu gets no item here.
    void applicationWillFinishLaunching();
    // Schedules startUp for the next turn of the main loop.
    void applicationDidFinishLaunching();
    // The start-up sequence; runs once.
    void startUp();
    void applicationWillTerminate();
    // The user's Quit (the application menu, or the main window closed where there is no
    // tray). While received messages wait for a history that cannot be written, the user is
    // asked first: wait (the program goes on and writes them once there is room), or quit and
    // keep them for the next start (or, where they could not be kept, lose them).
    void requestQuit();
    // The main window is asked to close (Ctrl+W, the title bar's button). With a tray it only
    // hides (the tray brings it back): true. Without one the main window is the program, and
    // closing it would quit and close every chat: the user is asked first (a sheet on the
    // window), and Quit goes on as requestQuit does; the window stays meanwhile (false).
    [[nodiscard]] bool mainWindowShouldClose(const void* window, bool trayAvailable);
    // A quit with nobody to answer (SIGTERM or SIGINT: the desktop ending the session or
    // shutting down): no question; messages that wait are kept for the next start.
    void quitWithoutAsking();
    // Where the quit question is asked; none: Quit never asks.
    void setAlerts(ui::AlertPresenter* alerts) { alerts_ = alerts; }
    // The tile was clicked: the main window comes forward.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // The tile's menu: one item, "Status", whose submenu is the presence menu of the user's
    // own account.
    struct DockMenuItem {
        QString title;
        bool presenceSubmenu = false;
    };
    [[nodiscard]] std::vector<DockMenuItem> applicationDockMenu() const;

    // Window openers of the menus and of the other windows.
    void showMainWindow();
    void preferences();
    void showServiceEditControllerForService(ServiceHandle* service);
    void showServiceEditControllerForPrimaryService();
    void contactDiscovery();
    void addContact();
    void groupDiscovery();
    void joinGroup();
    void createGroup();
    void showStore();
    void showNotificationsWindow();
    void showLocationWindow();
    void showGroupPropertiesForGroup(Q::Group* group);
    void serviceStatus();
    void supportSite();

    // Any top-level window closed: its controller, when the delegate owns it, goes.
    void windowWillClose(const void* window);

    // The server's order to empty the HTTP response caches: permanent storage first, then
    // session storage. A failing cache is logged and the program goes on.
    void clearDownloadCaches();

    [[nodiscard]] bool startedUp() const { return startedUp_; }
    [[nodiscard]] ShellWindow* settingsWindowController() const { return settings_.get(); }
    [[nodiscard]] ShellWindow* joinGroupWindowController() const { return joinGroup_.get(); }
    [[nodiscard]] ServiceEditWindow* editServiceWindowController() const {
        return editService_.get();
    }
    [[nodiscard]] GroupDetailWindow* groupPropertiesController(std::int64_t groupId) const {
        return groupProperties_.find(groupId);
    }
    [[nodiscard]] std::size_t groupPropertiesCount() const { return groupProperties_.size(); }

    // The addresses that the Help menu opens.
    [[nodiscard]] static QString serviceStatusURL();
    [[nodiscard]] static QString supportSiteURL();

private:
    template <class T, class Make>
    T* open(ui::WindowSlot<T>& slot, Make make);

    static void onLoginError(const char* failureText);

    session::ClientSession& session_;
    ShellParts& parts_;
    ShellWindowFactory& windows_;
    AppDelegateHost& host_;
    bool startedUp_ = false;
    ui::AlertPresenter* alerts_ = nullptr;
    // The quit question is up; shared with its answer, which may come after the delegate.
    std::shared_ptr<bool> asking_ = std::make_shared<bool>(false);
    // The close question is up.
    std::shared_ptr<bool> askingClose_ = std::make_shared<bool>(false);

    ui::WindowSlot<ShellWindow> settings_;
    ui::WindowSlot<ServiceEditWindow> editService_;
    ui::WindowSlot<ContactDiscoveryWindow> contactDiscovery_;
    ui::WindowSlot<ShellWindow> groupDiscovery_;
    ui::WindowSlot<ShellWindow> joinGroup_;
    ui::WindowSlot<ShellWindow> createGroup_;
    ui::WindowSlot<ShellWindow> store_;
    ui::WindowSlot<ShellWindow> notifications_;
    ui::WindowSlot<ShellWindow> location_;
    ui::KeyedWindows<GroupDetailWindow> groupProperties_;
    ui::WindowRegistry registry_;

    api::ScopedSubscription clearCacheSubscription_;
};

} // namespace shell
