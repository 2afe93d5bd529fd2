#pragma once

namespace settings {

struct SettingsForm;

// What the settings window's controller asks of its window.
class SettingsWindowView {
public:
    virtual ~SettingsWindowView() = default;

    // Shows the form in the controls.
    virtual void showForm(const SettingsForm& form) = 0;
    virtual void closeWindow() = 0;
    // The window that the controller's sheets are modal to.
    [[nodiscard]] virtual const void* windowHandle() const = 0;

protected:
    SettingsWindowView() = default;
    SettingsWindowView(const SettingsWindowView&) = default;
    SettingsWindowView& operator=(const SettingsWindowView&) = default;
};

} // namespace settings
