/*
 * Wraps a GroupMenuModel in a QMenu: the model supplies the entries and carries out each choice.
 */
#include "ui/quorvane/lists/menus/MnuGroup.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/menus/MenuFilling.h"

namespace lists {

MnuGroup::MnuGroup(Q::Group* group, const MenuServices& services, QWidget* parent)
    : QMenu(parent), model_(std::make_unique<GroupMenuModel>(
                         group, services.groupProperties, services.alerts, services.mainWindow)) {
    setTitle(ui::LocalizedString(GroupMenuModel::title()));
    // The callback's plain pointer stays valid because the menu owns the model.
    GroupMenuModel* const model = model_.get();
    fillMenu(*this, model_->items(), [model](int action) { model->perform(action); });
}

MnuGroup::~MnuGroup() = default;

} // namespace lists
