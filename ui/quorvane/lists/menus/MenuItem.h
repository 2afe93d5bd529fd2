#pragma once

#include <QString>

#include <vector>

namespace lists {

// One entry of a context menu as its model decides it; the menu on screen adds the entries in
// order and sends the chosen action back to the model.
struct MenuItem {
    enum class Kind { Action, Separator, Submenu };

    Kind kind = Kind::Action;
    // Already localised; shown as plain text.
    QString title;
    // The model's own code for the entry (its action, or which submenu).
    int action = 0;
    // Menus set enabling themselves: nothing is enabled or disabled behind the model's back.
    bool enabled = true;
    // Shown with an on/off mark; checked is the mark's state.
    bool checkable = false;
    bool checked = false;
};

using MenuItems = std::vector<MenuItem>;

} // namespace lists
