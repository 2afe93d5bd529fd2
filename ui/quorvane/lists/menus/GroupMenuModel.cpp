#include "ui/quorvane/lists/menus/GroupMenuModel.h"

#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/lists/menus/CountedRefs.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

namespace lists {

namespace {

MenuItem actionItem(const char* title, int action) {
    MenuItem item;
    item.title = ui::LocalizedString(title);
    item.action = action;
    return item;
}

} // namespace

GroupMenuModel::GroupMenuModel(Q::Group* group, GroupPropertiesOpener* groupProperties)
    : group_(retainGroup(group)), groupProperties_(groupProperties) {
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
    VX_GROUPDATA record{};
    api::VX_GetGroupInfo(group_, &record);
    // A group without an account has no leave command to call.
    if (record.hService != nullptr) {
        api::call<api::commands::LeaveGroup>(record.hService, group_);
    }
}

void GroupMenuModel::propertiesAction() {
    if (group_ != nullptr && groupProperties_ != nullptr) {
        groupProperties_->showGroupPropertiesForGroup(group_);
    }
}

void GroupMenuModel::setHGroup(Q::Group* group) {
    replaceGroup(group_, group);
}

} // namespace lists
