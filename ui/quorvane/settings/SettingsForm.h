#pragma once

namespace settings {

// The alert values that the alert pop-ups carry as their item tags.
enum AlertTag : int {
    kVibrate = 1,
    kTone = 2,
    kToneAndVibrate = 3,
    kPlayMessage = 4,
    kVibrateAndPlayMessage = 5,
};

[[nodiscard]] constexpr bool isAlertTag(int value) {
    return value >= kVibrate && value <= kVibrateAndPlayMessage;
}

// What the settings window's controls show: a pop-up's value is the tag of its selected item,
// a check box's is its state. A fresh form is what the window shows before it is loaded
// (every pop-up on its first item, every check box off).
struct SettingsForm {
    // Alerts.
    int privateVoiceAlert = kVibrate;
    int privateOtherAlert = kVibrate;
    bool privateAutoOpen = false;
    int groupVoiceAlert = kVibrate;
    int groupOtherAlert = kVibrate;
    bool groupAutoOpen = false;
    // Display.
    bool groupJoinParts = false;
    bool useMetricUnits = false;
    bool contactAvatars = false;
    bool iconsInChats = false;
    // Shown but neither loaded nor stored.
    bool bridgeHistory = false;
    // General.
    bool spamFilterPrimary = false;
    // Shown but neither loaded nor stored.
    bool spamFilter = false;
    bool safeSearch = false;
    bool autoAway = false;

    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;
};

} // namespace settings
