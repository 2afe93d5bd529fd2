#pragma once

#include <memory>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace settings {

class SettingsWindowController;
class SettingsWindowWidget;

// The settings window as the application owns it: one per opening, from the first request
// until its window closes, so that every opening reads the settings afresh. The window
// handle is the QWidget of the window. Main thread only.
class SettingsWindow final {
public:
    // The presenter must outlive the window.
    explicit SettingsWindow(ui::AlertPresenter& alerts);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    // Loads the window the first time (filling it from the settings), then brings it forward.
    void showWindow();
    // Null until the window is loaded.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] SettingsWindowController& controller() const { return *controller_; }
    [[nodiscard]] SettingsWindowWidget* view() const { return view_.get(); }

private:
    std::unique_ptr<SettingsWindowController> controller_;
    std::unique_ptr<SettingsWindowWidget> view_;
};

} // namespace settings
