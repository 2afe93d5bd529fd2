#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace platform::appkit {

// The desktop's window keys, given to every top-level window of the application as it first
// shows: Ctrl+W closes the window in front, Escape closes a secondary window. A dialog keeps
// its own Escape (it cancels), alerts keep theirs, and a window that already binds a key
// keeps its own use of it. Closing goes through the window's close handling, as the title
// bar's button does.
class WindowKeys final : public QObject {
public:
    // Whether the window keeps Escape for itself (the main window, whose Escape clears its
    // search).
    using KeepsEscape = std::function<bool(const QWidget& window)>;

    explicit WindowKeys(KeepsEscape keepsEscape);
    ~WindowKeys() override;
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

    // Gives the keys to a window now (windows shown later get them as they show).
    void equip(QWidget& window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeepsEscape keepsEscape_;
};

} // namespace platform::appkit
