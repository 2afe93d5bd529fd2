/*
 * Offers chat, leave and properties for one group and runs the chosen entry through perform. The
 * model retains the group for its own lifetime, and each handler checks for a null group before
 * acting. Leaving either happens at once or, with an alert presenter, after a question whose
 * callback depends on the group but not on the model.
 */
#include "ui/quorvane/lists/menus/GroupMenuModel.h"

#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/menus/CountedRefs.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <memory>

namespace lists {

namespace {

// A group without an account has no leave command to call.
void leave(Q::Group* group) {
    // Zeroed, so hService reads as null unless the call fills it in.
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group, &record);
    if (record.hService != nullptr) {
        api::call<api::commands::LeaveGroup>(record.hService, group);
    }
}

MenuItem actionItem(const char* title, int action) {
    MenuItem item;
    item.title = ui::LocalizedString(title);
    item.action = action;
    return item;
}

} // namespace

// The entries do not depend on the group: a null one gives the same five, and the handlers then do
// nothing.
GroupMenuModel::GroupMenuModel(Q::Group* group, GroupPropertiesOpener* groupProperties,
                               ui::AlertPresenter* alerts, const void* sheetWindow)
    : group_(retainGroup(group)), groupProperties_(groupProperties), alerts_(alerts),
      sheetWindow_(sheetWindow) {
    MenuItem separator;
    separator.kind = MenuItem::Kind::Separator;
    items_ = {actionItem("Chat", kChat), separator, actionItem("Leave", kLeave), separator,
              actionItem("Properties", kProperties)};
}

GroupMenuModel::~GroupMenuModel() {
    api::VX_ReleaseGroup(group_);
}

void GroupMenuModel::perform(int action) {
    switch (action) {
    case kChat:
        chatAction();
        break;
    case kLeave:
        leaveAction();
        break;
    case kProperties:
        propertiesAction();
        break;
    default:
        break;
    }
}

void GroupMenuModel::chatAction() {
    if (group_ != nullptr) {
        api::call<api::commands::OpenGroupChat>(group_);
    }
}

void GroupMenuModel::leaveAction() {
    if (group_ == nullptr) {
        return;
    }
    // With nobody to ask the question, the choice itself counts as the yes.
    if (alerts_ == nullptr) {
        leave(group_);
        return;
    }
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group_, &record);
    ui::Alert alert;
    alert.message = QStringLiteral("%1 '%2'?")
                        .arg(ui::LocalizedString("Leave group"),
                             QString::fromUtf8(record.szName != nullptr ? record.szName : ""));
    // Cancel first: the default button must not take the user out of the group.
    alert.buttons = {ui::LocalizedString("Cancel"), ui::LocalizedString("Leave")};
    alert.sheetWindow = sheetWindow_;
    alert.style = ui::Alert::Style::Warning;
    // The question keeps the group, whatever becomes of the menu.
    const std::shared_ptr<Q::Group> held(retainGroup(group_),
                                         [](Q::Group* group) { api::VX_ReleaseGroup(group); });
    // The callback captures held instead of this, so the model may be destroyed or given another
    // group while the question is open. Copies of the callback share one counted reference, given
    // back when the last copy goes. Button 1 is Leave; 0, Cancel, changes nothing.
    alerts_->present(alert, [held](int button) {
        if (button == 1) {
            leave(held.get());
        }
    });
}

void GroupMenuModel::propertiesAction() {
    if (group_ != nullptr && groupProperties_ != nullptr) {
        groupProperties_->showGroupPropertiesForGroup(group_);
    }
}

// An open leave question still concerns the group it was asked for.
void GroupMenuModel::setHGroup(Q::Group* group) {
    replaceGroup(group_, group);
}

} // namespace lists
