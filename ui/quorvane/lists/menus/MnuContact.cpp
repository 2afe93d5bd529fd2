/*
 * Shows a ContactMenuModel as a menu and hangs an MnuAdmin under its submenu entry, which the
 * model lists only when it has a group.
 */
#include "ui/quorvane/lists/menus/MnuContact.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/menus/MenuFilling.h"
#include "ui/quorvane/lists/menus/MnuAdmin.h"

namespace lists {

MnuContact::MnuContact(Q::Contact* contact, Q::Group* group, bool hideDeleteItem,
                       const MenuServices& services, QWidget* parent)
    : QMenu(parent), model_(ContactMenuModel::make(contact, group, hideDeleteItem, services)) {
    setTitle(ui::LocalizedString(ContactMenuModel::title()));
    // Read once while the menu is being built, so the administration menu and its nested submenu
    // work from the same Shift state.
    const bool shiftHeld = MnuAdmin::shiftHeldNow();
    ContactMenuModel* const model = model_.get();
    fillMenu(
        *this, model_->items(), [model](int action) { model->perform(action); },
        [model, shiftHeld, services](int /*action*/, QMenu& menu) -> QMenu* {
            // Opens in normal mode, proxyAdmin false, and is parented to the menu, which thus
            // deletes it.
            return new MnuAdmin(model->hContact(), model->hGroup(), false, shiftHeld, services,
                                &menu);
        });
}

// The model lives on while its delete question is open.
MnuContact::~MnuContact() = default;

} // namespace lists
