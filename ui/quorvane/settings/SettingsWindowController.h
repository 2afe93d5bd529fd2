#pragma once

#include "ui/quorvane/settings/SettingsForm.h"

namespace ui {
class AlertPresenter;
} // namespace ui

namespace settings {

class SettingsWindowView;

// Decides what the settings window shows and stores: the alert, display and general
// settings, read into the form when the window loads and written back only on OK. One
// controller per opening of the window, so a reopened window reads the settings afresh.
// Main thread only.
class SettingsWindowController final {
public:
    explicit SettingsWindowController(ui::AlertPresenter& alerts);
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // The window, once it exists; it must outlive the controller or be unset first.
    void setView(SettingsWindowView* view) { view_ = view; }

    // The window has loaded: the three pages are filled from the settings and shown.
    void awakeFromNib();

    // OK stores every page, then closes the window; Cancel only closes it.
    void ok();
    void cancel();

    void loadAlerts();
    void saveAlerts();
    void loadDisplay();
    void saveDisplay();
    void loadGeneral();
    void saveGeneral();

    // The primary spam filter's check box changed: the first time in this controller's life
    // the user is told that the change needs a new sign-in. The value is stored only by OK.
    void spamFilterToggled(bool on);

    // The controls' values; the window writes the user's changes here.
    [[nodiscard]] SettingsForm& form() { return form_; }
    [[nodiscard]] const SettingsForm& form() const { return form_; }

    [[nodiscard]] bool spamFilterReconnectRequiredNotified() const {
        return spamFilterReconnectRequiredNotified_;
    }

private:
    void showForm();

    ui::AlertPresenter& alerts_;
    SettingsWindowView* view_ = nullptr;
    SettingsForm form_;
    bool spamFilterReconnectRequiredNotified_ = false;
};

} // namespace settings
