#pragma once

#include <memory>

namespace locationui {

class LocationPluginPort;
class LocationSettingsWidget;
class LocationWindowController;

// The location settings window as the application owns it: its controller and, once shown,
// its widget. Each opening loads the window afresh (and so opts the user in again). The
// window handle is the QWidget of the window. Main thread only.
class LocationWindow final {
public:
    // The plug-in must outlive the window.
    explicit LocationWindow(LocationPluginPort& plugin);
    ~LocationWindow();
    LocationWindow(const LocationWindow&) = delete;
    LocationWindow& operator=(const LocationWindow&) = delete;

    // Loads the window the first time, then brings it forward.
    void showWindow();
    // Null until the window is loaded.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] LocationWindowController& controller() const { return *controller_; }
    [[nodiscard]] LocationSettingsWidget* view() const { return view_.get(); }

private:
    std::unique_ptr<LocationWindowController> controller_;
    std::unique_ptr<LocationSettingsWidget> view_;
};

} // namespace locationui
