#pragma once

#include <QString>

namespace shell {

// A key press as the main window's controller reads it.
struct KeyInput {
    // Ctrl, where other desktops' keyboard shortcuts use Command.
    bool command = false;
    // The characters of the key, without the modifiers applied.
    QString charactersIgnoringModifiers;
    // The toolkit's key code and text, for the list that the key goes on to.
    int key = 0;
    QString text;
};

// The pages of the main window, in the order of its segmented control.
enum MainWindowPageIndex : int {
    kHomePage = 0,
    kChatsPage = 1,
    kContactsPage = 2,
    kGroupsPage = 3,
    kPageCount = 4,
};

// Where a key pressed in the main window goes: Ctrl with a number n shows page n - 1;
// otherwise the key goes to the contact list of the contacts page, or to the member list of
// the groups page, whichever is visible; on other pages it is dropped.
struct KeyRoute {
    enum class Target { ShowPage, ContactList, GroupContactList, Drop };
    Target target = Target::Drop;
    // For ShowPage: the page index, which may lie beyond the pages.
    int page = -1;

    friend bool operator==(const KeyRoute&, const KeyRoute&) = default;
};

[[nodiscard]] KeyRoute routeKey(const KeyInput& key, int visiblePage);

// The integer that a text begins with (after blanks, with an optional sign), 0 when none.
[[nodiscard]] int leadingInteger(const QString& text);

} // namespace shell
