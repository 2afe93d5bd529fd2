/*
 * Maps three kinds of numeric code to display words, each through its own switch, and looks the
 * word up with LocalizedString on every call. The functions share no state and do not call one
 * another, so a number has meaning only within its own kind: 5 is "Busy" as an online status but
 * "iPhone" as a device type.
 */
#include "ui/common/QuorvaneLocalization.h"

#include "ui/common/LocalizedStrings.h"

namespace ui {

// The states are spaced out and only exact values match: 35 gives "Requesting proxy...", while 36
// lies between two known states and still gives "Unknown". A new state needs a case of its own.
QString QuorvaneLocalization::stringForConnectionState(int state) {
    switch (state) {
    case 0:
        return LocalizedString("Offline");
    case 10:
        return LocalizedString("Dialing...");
    case 20:
        return LocalizedString("Resolving...");
    case 30:
        return LocalizedString("Connecting...");
    case 35:
        return LocalizedString("Requesting proxy...");
    case 38:
        return LocalizedString("Registering...");
    case 40:
        return LocalizedString("Logging in...");
    case 50:
        return LocalizedString("Synchronizing contacts...");
    case 60:
        return LocalizedString("Synchronizing groups...");
    case 70:
        return LocalizedString("Synchronizing messages...");
    case 100:
        return LocalizedString("Connected");
    case 110:
        return LocalizedString("Logging out...");
    case 120:
        return LocalizedString("Hanging up...");
    case 130:
        return LocalizedString("Reconnect Pending...");
    case 140:
        return LocalizedString("Resuming session...");
    case 150:
        return LocalizedString("Loading...");
    case 160:
        return LocalizedString("Saving...");
    default:
        return LocalizedString("Unknown");
    }
}

// The values have gaps here too: 4, 6, 7, 8 and negative numbers all end in "Unknown", so the
// result is a word for any input.
QString QuorvaneLocalization::stringForOnlineStatus(int status) {
    switch (status) {
    case 0:
        return LocalizedString("Offline");
    case 1:
        return LocalizedString("Online");
    case 2:
        return LocalizedString("Away");
    case 3:
        return LocalizedString("Invisible");
    case 5:
        return LocalizedString("Busy");
    case 9:
        return LocalizedString("Idle");
    default:
        return LocalizedString("Unknown");
    }
}

QString QuorvaneLocalization::stringForDeviceType(int type) {
    switch (type) {
    case 1:
        return LocalizedString("Bot");
    case 2:
        return LocalizedString("PC");
    case 3:
        return LocalizedString("Mobile");
    case 4:
        return LocalizedString("Mac");
    case 5:
        return LocalizedString("iPhone");
    case 6:
        return LocalizedString("iPad");
    case 7:
        return LocalizedString("Android");
    case 9:
        return LocalizedString("WP7");
    case 10:
        return LocalizedString("BlackBerry");
    // Unlike the two functions above, an unlisted type (0 or 8, say) has no fallback word, so a
    // caller must be ready for a null text.
    default:
        return {};
    }
}

} // namespace ui
