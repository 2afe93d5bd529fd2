#pragma once

#include <memory>

namespace ui {
class AlertPresenter;
class WebApiClient;
} // namespace ui

namespace groups {

class CreateGroupController;
class CreateGroupWidget;

// The "CreateGroup" window as the application owns it: its controller, the web-API client
// that fills its choosers and, once shown, its widget. The window handle is the QWidget of
// the window. Main thread only.
class CreateGroupWindow final {
public:
    // The presenter must outlive the window. Without a client the window makes its own, over
    // HTTP.
    explicit CreateGroupWindow(ui::AlertPresenter& alerts,
                               std::unique_ptr<ui::WebApiClient> api = nullptr);
    ~CreateGroupWindow();
    CreateGroupWindow(const CreateGroupWindow&) = delete;
    CreateGroupWindow& operator=(const CreateGroupWindow&) = delete;

    // Loads the window the first time, then brings it forward.
    void showWindow();
    // Null until the window is loaded.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] CreateGroupController& controller() const { return *controller_; }
    [[nodiscard]] CreateGroupWidget* view() const { return view_.get(); }

private:
    std::unique_ptr<ui::WebApiClient> api_;
    std::unique_ptr<CreateGroupController> controller_;
    std::unique_ptr<CreateGroupWidget> view_;
};

} // namespace groups
