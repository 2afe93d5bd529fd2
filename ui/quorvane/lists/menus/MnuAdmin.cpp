/*
 * Shows an AdminMenuModel as a menu, filled completely in the constructor, and hands chosen codes
 * back to the model.
 */
#include "ui/quorvane/lists/menus/MnuAdmin.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/menus/MenuFilling.h"

#include <QGuiApplication>

namespace lists {

MnuAdmin::MnuAdmin(Q::Contact* contact, Q::Group* group, bool proxyAdmin, bool shiftHeld,
                   const MenuServices& services, QWidget* parent)
    : QMenu(parent),
      model_(std::make_shared<AdminMenuModel>(contact, group, proxyAdmin, shiftHeld, services)) {
    setTitle(ui::LocalizedString(AdminMenuModel::title()));
    // A raw pointer is enough for the callbacks: their connections belong to this menu, which
    // shares ownership of the model.
    AdminMenuModel* const model = model_.get();
    fillMenu(
        *this, model_->items(), [model](int action) { model->perform(action); },
        [model, shiftHeld](int /*action*/, QMenu& menu) -> QMenu* {
            // The submenu acts on the same member and group, but with proxyAdmin true.
            return new MnuAdmin(model->pContact(), model->hGroup(), true, shiftHeld,
                                model->services(), &menu);
        });
}

MnuAdmin::~MnuAdmin() = default;

bool MnuAdmin::shiftHeldNow() {
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace lists
