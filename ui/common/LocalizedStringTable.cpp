// The application's texts in English: one line per text, grouped by the part of the program
// that shows them. Most keys are the English text itself; a key that is not gets its text
// here. Add a window's texts as a new group; a key appears once in the whole table.

#include "ui/common/LocalizedStrings.h"

namespace ui {

namespace {

// clang-format off
constexpr LocalizedEntry kEnglish[] = {
    // Connection states.
    {"Offline", "Offline"},
    {"Dialing...", "Dialing..."},
    {"Resolving...", "Resolving..."},
    {"Connecting...", "Connecting..."},
    {"Requesting proxy...", "Requesting proxy..."},
    {"Registering...", "Registering..."},
    {"Logging in...", "Logging in..."},
    {"Synchronizing contacts...", "Synchronizing contacts..."},
    {"Synchronizing groups...", "Synchronizing groups..."},
    {"Synchronizing messages...", "Synchronizing messages..."},
    {"Connected", "Connected"},
    {"Logging out...", "Logging out..."},
    {"Hanging up...", "Hanging up..."},
    {"Reconnect Pending...", "Reconnect Pending..."},
    {"Resuming session...", "Resuming session..."},
    {"Loading...", "Loading..."},
    {"Saving...", "Saving..."},
    {"Unknown", "Unknown"},

    // Online statuses ("Offline" and "Unknown" are above).
    {"Online", "Online"},
    {"Away", "Away"},
    {"Invisible", "Invisible"},
    {"Busy", "Busy"},
    {"Idle", "Idle"},

    // Device types.
    {"Bot", "Bot"},
    {"PC", "PC"},
    {"Mobile", "Mobile"},
    {"Mac", "Mac"},
    {"iPhone", "iPhone"},
    {"iPad", "iPad"},
    {"Android", "Android"},
    {"WP7", "WP7"},
    {"BlackBerry", "BlackBerry"},

    // Ages of list items.
    {"relative time - just now", "just now"},
    {"relative time - x seconds ago", "%d seconds ago"},
    {"relative time - a minute ago", "about a minute ago"},
    {"relative time - x minutes ago", "%d minutes ago"},
    {"relative time - an hour ago", "about an hour ago"},
    {"relative time - x hours ago", "%d hours ago"},
};
// clang-format on

} // namespace

std::span<const LocalizedEntry> LocalizedStringTable() {
    return kEnglish;
}

} // namespace ui
