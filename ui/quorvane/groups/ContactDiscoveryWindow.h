#pragma once

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace Q {
class Contact;
} // namespace Q

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {

class ContactDiscoveryController;
class ContactDiscoveryWidget;

// The contact discovery window as the application owns it: its controller and, once shown,
// its widget. The window handle is the QWidget of the window. Main thread only.
class ContactDiscoveryWindow final {
public:
    // A found person's context menu, parented to the given widget.
    using ContactMenuFactory = std::function<QMenu*(Q::Contact* contact, QWidget* parent)>;

    // The presenter must outlive the window.
    explicit ContactDiscoveryWindow(ui::AlertPresenter& alerts,
                                    ContactMenuFactory contactMenu = {});
    ~ContactDiscoveryWindow();
    ContactDiscoveryWindow(const ContactDiscoveryWindow&) = delete;
    ContactDiscoveryWindow& operator=(const ContactDiscoveryWindow&) = delete;

    // Loads the window the first time, then brings it forward.
    void showWindow();
    // Load the window when needed, then select the tab.
    void showSearchTab();
    void showAddContactTab();
    // Null until the window is loaded.
    [[nodiscard]] const void* windowHandle() const;

    [[nodiscard]] ContactDiscoveryController& controller() const { return *controller_; }
    [[nodiscard]] ContactDiscoveryWidget* view() const { return view_.get(); }

private:
    void load();

    ContactMenuFactory contactMenu_;
    std::unique_ptr<ContactDiscoveryController> controller_;
    std::unique_ptr<ContactDiscoveryWidget> view_;
};

} // namespace groups
