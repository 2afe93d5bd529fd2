/*
 * Puts the entries of an MnuService on screen as a QMenu and routes each triggered action back to
 * itemClicked(). The factory makes a new model for each menu, so the ticks reflect the account's
 * record at that moment.
 */
#include "ui/quorvane/lists/home/ServiceMenu.h"

#include "ui/quorvane/lists/home/MnuService.h"

#include "platform/appkit/PlainText.h"

#include <QMenu>

namespace lists {

QMenu* makeServiceMenu(std::shared_ptr<MnuService> model, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setTitle(platform::appkit::escapedTitle(model->title()));
    for (const MnuService::Entry& entry : model->items()) {
        if (entry.separatorBefore) {
            menu->addSeparator();
        }
        QAction* action = platform::appkit::addPlainAction(*menu, entry.title);
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        action->setEnabled(entry.enabled);
        // Each connection holds the shared model and its own copy of the entry, so both last as
        // long as the action can be triggered.
        QObject::connect(action, &QAction::triggered, menu,
                         [model, entry] { model->itemClicked(entry); });
    }
    return menu;
}

QMenu* ServiceMenuFactory::makeMenu(ServiceHandle* service, QWidget* parent) {
    return makeServiceMenu(std::make_shared<MnuService>(service, windows_), parent);
}

} // namespace lists
