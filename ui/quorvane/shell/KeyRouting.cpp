/*
 * Turns a key press and the visible page's index into a route, keeping no state between calls.
 */
#include "ui/quorvane/shell/KeyRouting.h"

#include "ui/common/AtoiValue.h"

namespace shell {

int leadingInteger(const QString& text) {
    return ui::atoiValue(text.toStdString());
}

KeyRoute routeKey(const KeyInput& key, int visiblePage) {
    if (key.command) {
        const int number = leadingInteger(key.charactersIgnoringModifiers);
        // Ctrl+3 gives number 3 and so page 2; at 0 or below, the visible page decides instead.
        if (number > 0) {
            return {KeyRoute::Target::ShowPage, number - 1};
        }
    }
    switch (visiblePage) {
    case kContactsPage:
        return {KeyRoute::Target::ContactList, -1};
    case kGroupsPage:
        return {KeyRoute::Target::GroupContactList, -1};
    default:
        return {KeyRoute::Target::Drop, -1};
    }
}

} // namespace shell
