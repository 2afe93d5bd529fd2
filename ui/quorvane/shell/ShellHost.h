#pragma once

#include "ui/quorvane/shell/AppDelegateHost.h"
#include "ui/quorvane/shell/QuorvaneDockTileView.h"

#include <functional>
#include <memory>
#include <utility>

class QObject;

namespace platform::appkit {
class WindowCloseWatcher;
class WindowKeys;
class WindowPlacer;
} // namespace platform::appkit

namespace shell {

class MainWindow;
class MainWindowController;
class MainWindowPageFactory;
class PresenceMenuFactory;
class QuorvaneAppDelegate;
class TrayTile;

// The application delegate's window-system side: the main window with its controller and
// menu bar, the tray tile with its controller, the report of closing windows, where new
// windows first show, the browser.
class ShellHost final : public AppDelegateHost {
public:
    ShellHost(MainWindowPageFactory& pages, PresenceMenuFactory& presenceMenus,
              QuorvaneDockTileView::PrivateUnreadTotal privateUnreadTotal);
    ~ShellHost() override;
    ShellHost(const ShellHost&) = delete;
    ShellHost& operator=(const ShellHost&) = delete;

    // The delegate that the menus, the tile and the main window reach; before start-up.
    void bind(QuorvaneAppDelegate& delegate) { delegate_ = &delegate; }
    // Told once the main window stands, with its views, and before it is shown.
    void setMainWindowBuilt(std::function<void()> built) { mainWindowBuilt_ = std::move(built); }
    // Closing the main window hides it; the tray icon brings it back. Without a tray there is
    // no way back, so the close asks whether to quit the program (through the delegate), and
    // Quit goes on as the menu's does. Both are replaceable for tests; the quit is the user's,
    // which asks the windows to close (the main window then closes without a question).
    void setTrayAvailable(std::function<bool()> available) {
        trayAvailable_ = std::move(available);
    }
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

    void installDockTile() override;
    void createInitialViews() override;
    void watchWindowsClosing(WindowClosed closed) override;
    void showMainWindow() override;
    void openURL(const QString& url) override;
    void quitApplication(bool askWindows) override;

    // Null before start-up built them.
    [[nodiscard]] MainWindow* mainWindow() const { return mainWindow_.get(); }
    [[nodiscard]] MainWindowController* mainWindowController() const {
        return mainController_.get();
    }
    [[nodiscard]] TrayTile* trayTile() const { return trayTile_.get(); }
    [[nodiscard]] QuorvaneDockTileView* dockTileView() const { return dockTileView_.get(); }

private:
    MainWindowPageFactory& pages_;
    PresenceMenuFactory& presenceMenus_;
    QuorvaneDockTileView::PrivateUnreadTotal privateUnreadTotal_;
    QuorvaneAppDelegate* delegate_ = nullptr;
    std::function<void()> mainWindowBuilt_;
    std::function<bool()> trayAvailable_;
    std::function<void()> quit_;
    std::unique_ptr<platform::appkit::WindowKeys> windowKeys_;
    // Ctrl+Q where the menu bar's own key cannot act (the main window hidden).
    std::unique_ptr<QObject> quitKey_;
    // A quit is closing the windows.
    bool quitting_ = false;
    // The controllers go before the views they talk to.
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<MainWindowController> mainController_;
    std::unique_ptr<TrayTile> trayTile_;
    std::unique_ptr<QuorvaneDockTileView> dockTileView_;
    std::unique_ptr<platform::appkit::WindowCloseWatcher> closeWatcher_;
    // Every other window first shows over the main window, on the screen.
    std::unique_ptr<platform::appkit::WindowPlacer> placer_;
};

} // namespace shell
