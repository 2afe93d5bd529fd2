#pragma once

class QWidget;

namespace chat {

// The desktop's window manager as chat windows meet it when they start minimised: most put
// such a window straight into the dock (or task bar) unseen, others (and a desktop without a
// window manager) show it like any window. The window then follows what the window system
// reports, whichever it was; tests put a fake of either kind here.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Shows the window asking that it start minimised, without its being seen on the way.
    virtual void showMinimised(QWidget& window) = 0;

    // The one chat windows use: the one set, else the desktop's own.
    [[nodiscard]] static WindowManager& shared();
    // Null puts the desktop's own back. The caller keeps the manager alive while it is set.
    static void setShared(WindowManager* manager);

protected:
    WindowManager() = default;
    WindowManager(const WindowManager&) = default;
    WindowManager& operator=(const WindowManager&) = default;
};

} // namespace chat
