#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Q {
class Group;
} // namespace Q

namespace ui {
class AlertPresenter;
class WebApiClient;
} // namespace ui

namespace groups {

class GroupDiscoveryController;
class GroupDiscoveryWidget;

// The group discovery window as the application owns it: its controller and, once shown, its
// widget. The window handle is the QWidget of the window. Main thread only.
class GroupDiscoveryWindow final {
public:
    using PropertiesAction = std::function<void(Q::Group* group)>;
    using LanguageSource = std::function<std::int64_t()>;

    // The presenter and the web API must outlive the window.
    GroupDiscoveryWindow(ui::AlertPresenter& alerts, ui::WebApiClient& api,
                         LanguageSource profileLanguage, PropertiesAction properties = {});
    ~GroupDiscoveryWindow();
    GroupDiscoveryWindow(const GroupDiscoveryWindow&) = delete;
    GroupDiscoveryWindow& operator=(const GroupDiscoveryWindow&) = delete;

    // Loads the window the first time, then brings it forward; its outline is set up the
    // first time it is shown while connected.
    void showWindow();
    // Null until the window is loaded.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] GroupDiscoveryController& controller() const { return *controller_; }
    [[nodiscard]] GroupDiscoveryWidget* view() const { return view_.get(); }

private:
    PropertiesAction properties_;
    std::unique_ptr<GroupDiscoveryController> controller_;
    std::unique_ptr<GroupDiscoveryWidget> view_;
};

} // namespace groups
