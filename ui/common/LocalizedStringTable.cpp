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

    // Sign-in, registration and the account window.
    {"Missing Information", "Missing Information"},
    {"You must enter a username and password.", "You must enter a username and password."},
    {"[Saved Password]", "[Saved Password]"},
    {"Password and confirm password must be the same.", "Password and confirm password must be the same."},
    {"Account Created", "Account Created"},
    {"Your account has been created, and you have been logged into the Quorvane network.", "Your account has been created, and you have been logged into the Quorvane network."},
    {"Registration Failed", "Registration Failed"},
    {"Unfortunately we couldn't create your account at this time:", "Unfortunately we couldn't create your account at this time:"},
    {"A connection error occured", "A connection error occured"},
    {"To use Quorvane you need an account, this account lets you participate in Group chat, create a profile and add all your other IM services under a single login.", "To use Quorvane you need an account, this account lets you participate in Group chat, create a profile and add all your other IM services under a single login."},
    {"account - Back", "Back"},
    {"account - Confirm Password:", "Confirm Password:"},
    {"account - Connect with Facebook", "Connect with Facebook"},
    {"account - Continue", "Continue"},
    {"account - Create a New Account", "Create a New Account"},
    {"account - Create an Account", "Create an Account"},
    {"account - Facebook", "Facebook"},
    {"account - Getting Started", "Getting Started"},
    {"account - Help", "Help"},
    {"account - Identity", "Identity"},
    {"account - Password:", "Password:"},
    {"account - Please Wait", "Please Wait"},
    {"account - Please wait...", "Please wait..."},
    {"account - Profile", "Profile"},
    {"account - Register", "Create Account"},
    {"account - Remember me", "Remember me"},
    {"account - Security Check", "Security Check"},
    {"account - Server:", "Server:"},
    {"account - Sign In", "Sign In"},
    {"account - Sign In Failed", "Sign In Failed"},
    {"account - Sign In with an Existing Account", "Sign In with an Existing Account"},
    {"account - Sign in automatically", "Sign in automatically"},
    {"account - Suggested Groups", "Suggested Groups"},
    {"account - Support", "Support"},
    {"account - Twitter", "Twitter"},
    {"account - Username:", "Username:"},
    {"account - Website", "Website"},
    {"account - Welcome to Quorvane", "Welcome to Quorvane"},
    {"account - captcha prompt", "Type the characters you see in the picture."},
    {"account - captcha unreadable", "The picture could not be shown."},
    {"account - editor title", "Account"},
    {"account - help text", "A Quorvane account is free. Create one with a user name and a password of your choice, or connect with your Facebook account.\n\nIf you already have an account, sign in with it. Your password can be remembered on this computer, and Quorvane can sign you in when it starts.\n\nFor anything else, visit our support site."},
    {"account - server placeholder", "Optional, as host:port"},
    {"account - sign in introduction", "Sign in with the user name and password of your Quorvane account."},
    {"account - sign in refused", "The server did not accept the sign-in."},
    {"account - welcome introduction", "Chat with your contacts and join groups about everything you like, with one account."},
    {"account - window title", "Quorvane"},

    // Extended profiles and the profile page.
    {"First Name", "First Name"},
    {"Middle Name", "Middle Name"},
    {"Last Name", "Last Name"},
    {"Date of Birth", "Date of Birth"},
    {"Age", "Age"},
    {"Hide Age", "Hide Age"},
    {"Hide Date of Birth", "Hide Date of Birth"},
    {"Include Me", "Include Me"},
    {"Gender", "Gender"},
    {"Language", "Language"},
    {"Relationship", "Relationship"},
    {"Looking For", "Looking For"},
    {"About Me", "About Me"},
    {"Websites", "Websites"},
    {"Tags", "Tags"},
    {"Friendship", "Friendship"},
    {"Networking", "Networking"},
    {"Dating", "Dating"},
    {"Male", "Male"},
    {"Female", "Female"},
    {"Unspecified", "Unspecified"},
    {"Single", "Single"},
    {"In Relationship", "In Relationship"},
    {"Engaged", "Engaged"},
    {"Married", "Married"},
    {"It's Complicated", "It's Complicated"},
    {"In Open Relationship", "In Open Relationship"},
    {"Please Select", "Please Select"},
    {"Not Connected", "Not Connected"},
    {"Cannot save profile.", "Cannot save profile."},
    {"Cannot save your identity.", "Cannot save your identity."},
    {"profile - Choose...", "Choose..."},
    {"profile - Save", "Save"},
    {"profile - separated by commas", "Separated by commas"},

    // The social network's sign-in window.
    {"FBAuthWindowTitle", "Sign In with Facebook"},
    {"FBAuthWindowCancel", "Cancel"},
    // The chat window.
    {"You may not currently talk in this group.", "You may not currently talk in this group."},
    {"This contact is currently blocked.", "This contact is currently blocked."},
    {"Could not drop file onto chat window", "Could not drop file onto chat window"},
    {"This image format is invalid.", "This image format is invalid."},
    {"The image couldn't be read.", "The image couldn't be read."},
    {"Audio in use", "Audio in use"},
    {"Can't record while playing", "Can't record while playing"},
    {"Push to Talk", "Push to Talk"},
    {"To record a voice message, hold the audio button as you talk.", "To record a voice message, hold the audio button as you talk."},
    // A chat log's administrative lines: action 0 takes a member's rights away, which
    // "Demo User reset Alice" does not say.
    {"reset", "(SOURCE) removed (TARGET)'s Mod rights"},

    // The settings window.
    {"Reconnect Required", "Reconnect Required"},
    {"You must log out and back in again for this setting to take effect.", "You must log out and back in again for this setting to take effect."},
    {"settings - Alerts", "Alerts"},
    {"settings - Cancel", "Cancel"},
    {"settings - Display", "Display"},
    {"settings - General", "General"},
    {"settings - Group Messages", "Group Messages"},
    {"settings - Other messages:", "Other messages:"},
    {"settings - Private Messages", "Private Messages"},
    {"settings - Voice messages:", "Voice messages:"},
    {"settings - alert 1", "Vibrating alert"},
    {"settings - alert 2", "Tone"},
    {"settings - alert 3", "Tone and vibrating alert"},
    {"settings - alert 4", "Play the message"},
    {"settings - alert 5", "Vibrating alert and play the message"},
    {"settings - auto away", "Show me as away when I am idle"},
    {"settings - avatars", "Show contact pictures in lists"},
    {"settings - group traffic", "Show members joining and leaving groups"},
    {"settings - icons in chat", "Show pictures in chats"},
    {"settings - metric", "Use metric units for distances"},
    {"settings - open chat", "Open a chat window when a message arrives"},
    {"settings - safe search", "Use safe search"},
    {"settings - spam filter", "Filter spam messages"},
    {"settings - window title", "Settings"},
    // The group statistics page.
    {"Stats Not Available", "Stats Not Available"},
};
// clang-format on

} // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it
// and the pointers in its entries. Lookups go by the exact key: "account - Register" finds "Create
// Account", while a key that was changed here but not at its caller would be shown as it stands,
// prefix included, by the LocalizedString() that takes a key alone. Texts are read as UTF-8. In
// those with a number, such as "%d minutes ago", FormatLocalizedInt() fills in the first "%d", so
// the marker has to stay in the text when it is reworded.
std::span<const LocalizedEntry> LocalizedStringTable() {
    return kEnglish;
}

} // namespace ui
