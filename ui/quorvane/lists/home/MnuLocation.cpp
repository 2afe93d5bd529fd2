/*
 * Builds the location menu in two steps: MnuLocation turns the plug-in's mode into entries, and
 * makeLocationMenu() turns those into actions that call back into itemClicked(). A choice ends in
 * setMode() on the plug-in; the entries are not recomputed, since each opening makes a new model.
 */
#include "ui/quorvane/lists/home/MnuLocation.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/location/LocationPluginPort.h"

#include <QMenu>

#include <memory>

namespace lists {

MnuLocation::MnuLocation(locationui::LocationPluginPort& plugin) : plugin_(plugin) {
    // Read before optIn() below, so the ticks show the mode as it was when the menu was asked for.
    const int mode = plugin_.getMode();
    const bool automatic =
        mode == locationui::kModeAutomatic || mode == locationui::kModeAutomaticGPS;
    items_.push_back({ui::LocalizedString("Enabled (Auto)"), Action::EnableLocation, automatic});
    items_.push_back({ui::LocalizedString("Disabled"), Action::DisableLocation,
                      mode == locationui::kModeDisabled});
    plugin_.optIn();
}

void MnuLocation::itemClicked(const Entry& entry) {
    if (entry.action == Action::EnableLocation) {
        enableLocation();
    } else {
        disableLocation();
    }
}

void MnuLocation::enableLocation() {
    plugin_.setMode(locationui::kModeAutomatic, true);
}

void MnuLocation::disableLocation() {
    plugin_.setMode(locationui::kModeDisabled, true);
}

QMenu* makeLocationMenu(locationui::LocationPluginPort& plugin, QWidget* parent) {
    auto model = std::make_shared<MnuLocation>(plugin);
    auto* const menu = new QMenu(parent);
    for (const MnuLocation::Entry& entry : model->items()) {
        QAction* const action = platform::appkit::addPlainAction(*menu, entry.title);
        // Only the ticked item shows a mark, as in the presence menu.
        action->setCheckable(entry.checked);
        // Qt ignores setChecked(true) on an action that is not checkable, so this has to follow
        // setCheckable().
        action->setChecked(entry.checked);
        // The connection's copy of the shared pointer keeps the model alive after this function
        // returns.
        QObject::connect(action, &QAction::triggered, menu,
                         [model, entry] { model->itemClicked(entry); });
    }
    return menu;
}

} // namespace lists
