#pragma once

#include <cstdint>

namespace notifications {

// The alert settings that decide what an incoming message does, read with their defaults:
// nothing writes the tone settings, and a user who never opened the settings window has none.
namespace AlertSettings {

// What an alert value asks for.
inline constexpr int kVibratingAlert = 1;
inline constexpr int kTone = 2;
inline constexpr int kToneAndVibratingAlert = 3;
inline constexpr int kPlayMessage = 4;
inline constexpr int kVibratingAlertAndPlayMessage = 5;

// Beep kinds, the index of the tone settings.
inline constexpr int kBeepPrivateDefault = 0;
inline constexpr int kBeepPrivateVoice = 1;
inline constexpr int kBeepGroupDefault = 2;
inline constexpr int kBeepGroupVoice = 3;
inline constexpr int kBeepGroupJoin = 4;
inline constexpr int kBeepGroupLeave = 5;
inline constexpr int kBeepKindCount = 6;

struct Setting {
    const char* name = nullptr;
    int defaultValue = 0;
};

// "Notifications/{Private,Group}/{Voice,Default}".
[[nodiscard]] Setting alertSetting(bool isGroup, bool isVoice);
// "Notifications/{Private,Group}/OpenChat".
[[nodiscard]] Setting openChatSetting(bool isGroup);
// The tone setting of a beep kind (0 to 5); kinds outside read as kind 0.
[[nodiscard]] Setting toneSetting(int beepKind);

[[nodiscard]] int alertValue(bool isGroup, bool isVoice);
[[nodiscard]] bool opensChat(bool isGroup);
[[nodiscard]] std::uint32_t toneForBeepKind(int beepKind);

} // namespace AlertSettings

} // namespace notifications
