#pragma once

#include "ui/quorvane/lists/menus/MenuItem.h"

#include <functional>

class QMenu;

namespace lists {

// Adds a model's entries to a menu in order: actions as plain-text items that call perform
// with their code, separators, and submenus made by makeSubmenu (parented to the menu).
void fillMenu(QMenu& menu, const MenuItems& items, const std::function<void(int)>& perform,
              const std::function<QMenu*(int action, QMenu& parent)>& makeSubmenu = {});

} // namespace lists
