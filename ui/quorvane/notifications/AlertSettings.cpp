/*
 * Turns a conversation's kind and a message's type into a setting name with its default, then
 * reads the integer through the settings API. The three Setting lookups only choose a name and a
 * default; the value functions built on them do the reading through one shared helper.
 */
#include "ui/quorvane/notifications/AlertSettings.h"

#include "core/api/ApiSettings.h"

#include <array>

namespace notifications::AlertSettings {

namespace {

// Indexed by beep kind, so the rows must keep the order of the kBeep constants: kBeepGroupLeave is
// 5 and finds the last row, whose default is 5.
constexpr std::array<Setting, kBeepKindCount> kToneSettings{{
    {"Notifications/Private/Default/Tone", 1},
    {"Notifications/Private/Voice/Tone", 1},
    {"Notifications/Group/Default/Tone", 1},
    {"Notifications/Group/Voice/Tone", 1},
    {"Notifications/Group/Join", 4},
    {"Notifications/Group/Leave", 5},
}};

int read(const Setting& setting) {
    return api::VX_GetSettingInt(setting.name, setting.defaultValue);
}

} // namespace

Setting alertSetting(bool isGroup, bool isVoice) {
    if (isGroup) {
        return isVoice ? Setting{"Notifications/Group/Voice", 4}
                       : Setting{"Notifications/Group/Default", 2};
    }
    return isVoice ? Setting{"Notifications/Private/Voice", 4}
                   : Setting{"Notifications/Private/Default", 2};
}

Setting openChatSetting(bool isGroup) {
    return isGroup ? Setting{"Notifications/Group/OpenChat", 0}
                   : Setting{"Notifications/Private/OpenChat", 1};
}

Setting toneSetting(int beepKind) {
    // Checked before the cast below, where a negative kind would turn into a huge index; -1 and 6
    // both end up at row 0.
    if (beepKind < 0 || beepKind >= kBeepKindCount) {
        beepKind = kBeepPrivateDefault;
    }
    return kToneSettings[static_cast<std::size_t>(beepKind)];
}

int alertValue(bool isGroup, bool isVoice) {
    return read(alertSetting(isGroup, isVoice));
}

bool opensChat(bool isGroup) {
    return read(openChatSetting(isGroup)) != 0;
}

std::uint32_t toneForBeepKind(int beepKind) {
    return static_cast<std::uint32_t>(read(toneSetting(beepKind)));
}

} // namespace notifications::AlertSettings
