/*
 * Builds the on-screen menu from a model's entries in one pass, keeping their order. Chosen
 * actions travel back through perform as the entry's code.
 */
#include "ui/quorvane/lists/menus/MenuFilling.h"

#include "platform/appkit/PlainText.h"

#include <QAction>
#include <QMenu>

namespace lists {

void fillMenu(QMenu& menu, const MenuItems& items, const std::function<void(int)>& perform,
              const std::function<QMenu*(int action, QMenu& parent)>& makeSubmenu) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            menu.addSeparator();
            break;
        case MenuItem::Kind::Submenu: {
            QMenu* submenu = makeSubmenu ? makeSubmenu(item.action, menu) : nullptr;
            if (submenu == nullptr) {
                // Stands in when there is no maker or it returns null. The parent matters:
                // QMenu::addMenu does not take ownership of a submenu.
                submenu = new QMenu(&menu);
            }
            submenu->setTitle(platform::appkit::escapedTitle(item.title));
            menu.addMenu(submenu)->setEnabled(item.enabled);
            break;
        }
        case MenuItem::Kind::Action: {
            QAction* const action = platform::appkit::addPlainAction(menu, item.title);
            // Checkable comes first, because Qt lets only checkable actions be checked.
            action->setCheckable(item.checkable);
            action->setChecked(item.checked);
            action->setEnabled(item.enabled);
            // perform is captured by copy, as the caller's function may be gone when the user
            // clicks. With the menu as context, the connection ends with it.
            QObject::connect(action, &QAction::triggered, &menu,
                             [perform, code = item.action] { perform(code); });
            break;
        }
        }
    }
}

} // namespace lists
