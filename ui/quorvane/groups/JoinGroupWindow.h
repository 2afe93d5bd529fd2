#pragma once

#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {

class JoinGroupWindowController;
class JoinGroupWindowWidget;

// The "JoinGroup" window as the application owns it: its controller and, once shown, its
// widget. The window handle is the QWidget of the window. Main thread only.
class JoinGroupWindow final {
public:
    // The presenter must outlive the window.
    explicit JoinGroupWindow(ui::AlertPresenter& alerts);
    ~JoinGroupWindow();
    JoinGroupWindow(const JoinGroupWindow&) = delete;
    JoinGroupWindow& operator=(const JoinGroupWindow&) = delete;

    // Loads the window the first time, then brings it forward.
    void showWindow();
    // Null until the window is loaded.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] JoinGroupWindowController& controller() const { return *controller_; }
    [[nodiscard]] JoinGroupWindowWidget* view() const { return view_.get(); }

private:
    std::unique_ptr<JoinGroupWindowController> controller_;
    std::unique_ptr<JoinGroupWindowWidget> view_;
};

} // namespace groups
