#pragma once

#include <QString>

#include <functional>

namespace shell {

// What the application delegate has done by the window system: the tile, the main window,
// the report of closing windows and the web browser.
class AppDelegateHost {
public:
    using WindowClosed = std::function<void(const void* window)>;

    virtual ~AppDelegateHost() = default;

    // Puts the application tile (tray icon and window icons) in place and draws it.
    virtual void installDockTile() = 0;
    // Builds the main window's status bar and pages.
    virtual void createInitialViews() = 0;
    // Reports every top-level window that closes from now on.
    virtual void watchWindowsClosing(WindowClosed closed) = 0;
    // Makes the main window the key window and brings it forward.
    virtual void showMainWindow() = 0;
    virtual void openURL(const QString& url) = 0;
    // Ends the main loop, after which the program quits in its orderly way. With askWindows
    // (the user's Quit) the windows are asked to close first and may refuse; without (a
    // signal from the desktop, with nobody to answer) the loop ends at once.
    virtual void quitApplication(bool askWindows) = 0;

protected:
    AppDelegateHost() = default;
    AppDelegateHost(const AppDelegateHost&) = default;
    AppDelegateHost& operator=(const AppDelegateHost&) = default;
};

} // namespace shell
