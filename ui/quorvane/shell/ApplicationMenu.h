#pragma once

class QMenuBar;

namespace shell {

class MainWindowController;
class QuorvaneAppDelegate;

// The main window's menu bar: the application menu's items (preferences, account, quit),
// the windows that the delegate opens, the pages of the main window and the service's
// help pages.
class ApplicationMenu final {
public:
    ApplicationMenu() = delete;

    static void build(QMenuBar& bar, QuorvaneAppDelegate& delegate,
                      MainWindowController& mainWindow);
};

} // namespace shell
