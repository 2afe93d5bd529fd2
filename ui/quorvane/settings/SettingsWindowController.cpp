/*
 * Moves the settings between the settings store and a form in memory, which the window shows and
 * edits. Loading fills the form page by page and then shows it once; user changes reach only the
 * form until ok() writes every page back. The view may be null at any point, in which case showing
 * and closing are skipped while loading and storing still work.
 */
#include "ui/quorvane/settings/SettingsWindowController.h"

#include "core/api/ApiSettings.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/settings/SettingsWindowView.h"

namespace settings {

namespace {

// A pop-up shows the item tagged with the stored value; with no such item it keeps the item
// it shows.
void loadAlert(int& control, const char* setting, int defaultValue) {
    // A value outside 1 to 5, such as 0 or 9, leaves the control alone; on a fresh form that means
    // kVibrate, and OK would then store 1 over the old value.
    const int value = api::VX_GetSettingInt(setting, defaultValue);
    if (isAlertTag(value)) {
        control = value;
    }
}

void loadCheckBox(bool& control, const char* setting, int defaultValue) {
    // Any value other than 0 counts as on. Saving writes only 0 or 1, so a stored 7 becomes 1
    // after OK.
    control = api::VX_GetSettingInt(setting, defaultValue) != 0;
}

void store(const char* setting, int value) {
    api::VX_SetSettingInt(setting, value);
}

} // namespace

SettingsWindowController::SettingsWindowController(ui::AlertPresenter& alerts) : alerts_(alerts) {}

// Shows the form only after all three loads, so the window never gets a partly filled one.
void SettingsWindowController::awakeFromNib() {
    loadAlerts();
    loadDisplay();
    loadGeneral();
    showForm();
}

// Stores from the form rather than from the controls, and does so before the window is asked to
// close.
void SettingsWindowController::ok() {
    saveAlerts();
    saveDisplay();
    saveGeneral();
    if (view_ != nullptr) {
        view_->closeWindow();
    }
}

void SettingsWindowController::cancel() {
    if (view_ != nullptr) {
        view_->closeWindow();
    }
}

// The setting names here must match those in saveAlerts(), or a saved choice would not come back.
// The defaults passed for voice and other messages differ, and only private chats default to
// opening.
void SettingsWindowController::loadAlerts() {
    loadAlert(form_.privateVoiceAlert, "Notifications/Private/Voice", kPlayMessage);
    loadAlert(form_.privateOtherAlert, "Notifications/Private/Default", kTone);
    loadCheckBox(form_.privateAutoOpen, "Notifications/Private/OpenChat", 1);
    loadAlert(form_.groupVoiceAlert, "Notifications/Group/Voice", kPlayMessage);
    loadAlert(form_.groupOtherAlert, "Notifications/Group/Default", kTone);
    loadCheckBox(form_.groupAutoOpen, "Notifications/Group/OpenChat", 0);
}

void SettingsWindowController::saveAlerts() {
    store("Notifications/Private/Voice", form_.privateVoiceAlert);
    store("Notifications/Private/Default", form_.privateOtherAlert);
    store("Notifications/Private/OpenChat", form_.privateAutoOpen ? 1 : 0);
    store("Notifications/Group/Voice", form_.groupVoiceAlert);
    store("Notifications/Group/Default", form_.groupOtherAlert);
    store("Notifications/Group/OpenChat", form_.groupAutoOpen ? 1 : 0);
}

void SettingsWindowController::loadDisplay() {
    loadCheckBox(form_.groupJoinParts, "Display/GroupTraffic", 1);
    loadCheckBox(form_.contactAvatars, "Display/ShowAvatars", 1);
    loadCheckBox(form_.iconsInChats, "Display/IconsInChat", 1);
    loadCheckBox(form_.useMetricUnits, "Display/UseMetricUnits", 0);
}

void SettingsWindowController::saveDisplay() {
    store("Display/GroupTraffic", form_.groupJoinParts ? 1 : 0);
    store("Display/ShowAvatars", form_.contactAvatars ? 1 : 0);
    store("Display/IconsInChat", form_.iconsInChats ? 1 : 0);
    store("Display/UseMetricUnits", form_.useMetricUnits ? 1 : 0);
}

void SettingsWindowController::loadGeneral() {
    loadCheckBox(form_.spamFilterPrimary, "Connection/EnablePrimarySpamFilter", 0);
    loadCheckBox(form_.safeSearch, "Display/SafeSearch", 1);
    loadCheckBox(form_.autoAway, "Connection/AutoAway", 1);
}

void SettingsWindowController::saveGeneral() {
    store("Connection/EnablePrimarySpamFilter", form_.spamFilterPrimary ? 1 : 0);
    store("Display/SafeSearch", form_.safeSearch ? 1 : 0);
    store("Connection/AutoAway", form_.autoAway ? 1 : 0);
}

void SettingsWindowController::spamFilterToggled(bool on) {
    // Set before the early return, so later toggles still reach the form although they show no
    // alert.
    form_.spamFilterPrimary = on;
    if (spamFilterReconnectRequiredNotified_) {
        return;
    }
    // Set before the alert is presented, so a further toggle while it is up can't raise a second
    // one. The flag is not cleared when the box is switched back.
    spamFilterReconnectRequiredNotified_ = true;
    ui::Alert alert;
    alert.message = ui::LocalizedString("Reconnect Required");
    alert.informativeText =
        ui::LocalizedString("You must log out and back in again for this setting to take effect.");
    alert.buttons = {QStringLiteral("OK")};
    // Without a view the alert has no window to attach to.
    alert.sheetWindow = view_ != nullptr ? view_->windowHandle() : nullptr;
    alerts_.present(alert, nullptr);
}

// Does nothing before a view is set; the form keeps its values for a later call.
void SettingsWindowController::showForm() {
    if (view_ != nullptr) {
        view_->showForm(form_);
    }
}

} // namespace settings
