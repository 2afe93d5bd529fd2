#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QWidget;

namespace platform::appkit {

// Where a new window's frame goes: centred over the anchor's frame (over the free area of the
// screen when there is no anchor), moved on by a step while another window's frame already
// starts at that spot, so that several new windows cascade, and then pulled into the free
// area. A frame larger than the free area is cut to it.
[[nodiscard]] QRect placeNewWindow(QSize frame, const QRect& anchor, const QRect& available,
                                   const std::vector<QPoint>& taken);

// A frame that already has its place, pulled into the free area (and cut to it when larger).
[[nodiscard]] QRect keepOnScreen(const QRect& frame, const QRect& available);

// Places every top-level window of the application when it is first shown, one rule for all:
// a window that nobody placed goes centred over the window it belongs to (its parent's window,
// else the anchor, the main window), cascaded past windows already there; a window placed by
// its own code keeps its place. Either way it ends fully on the screen. The anchor itself is
// left where the window manager puts it unless it was moved off the screen. Windows shown
// again after hiding keep where the user left them; menus, tool tips and other pop-ups are
// not windows here.
class WindowPlacer final : public QObject {
public:
    using Anchor = std::function<QWidget*()>;

    explicit WindowPlacer(Anchor anchor);
    ~WindowPlacer() override;
    WindowPlacer(const WindowPlacer&) = delete;
    WindowPlacer& operator=(const WindowPlacer&) = delete;

    // The step between cascaded windows.
    static constexpr int kCascadeStep = 24;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QWidget& window);

    Anchor anchor_;
};

} // namespace platform::appkit
