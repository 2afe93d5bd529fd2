#pragma once

#include "ui/quorvane/lists/menus/MenuItem.h"

namespace Q {
class Group;
} // namespace Q

namespace ui {
class AlertPresenter;
} // namespace ui

namespace lists {

class GroupPropertiesOpener;

// What the context menu of a group row (MnuGroup) shows and does: open the group's chat,
// leave the group (asked first, Cancel the default, when an alert presenter is given), open
// the group's page. Keeps a counted reference to the group while it lives. Main thread only.
class GroupMenuModel final {
public:
    enum Action { kChat = 1, kLeave, kProperties };

    // The opener and the presenter must outlive the model; a null opener leaves "Properties"
    // doing nothing, a null presenter leaves at once. The question is a sheet on sheetWindow.
    GroupMenuModel(Q::Group* group, GroupPropertiesOpener* groupProperties,
                   ui::AlertPresenter* alerts = nullptr, const void* sheetWindow = nullptr);
    ~GroupMenuModel();
    GroupMenuModel(const GroupMenuModel&) = delete;
    GroupMenuModel& operator=(const GroupMenuModel&) = delete;

    [[nodiscard]] static const char* title() { return "Group"; }
    // "Chat", a separator, "Leave", a separator, "Properties", all enabled.
    [[nodiscard]] const MenuItems& items() const { return items_; }

    void perform(int action);
    void chatAction();
    void leaveAction();
    void propertiesAction();

    [[nodiscard]] Q::Group* hGroup() const { return group_; }
    void setHGroup(Q::Group* group);

private:
    Q::Group* group_ = nullptr;
    GroupPropertiesOpener* groupProperties_ = nullptr;
    ui::AlertPresenter* alerts_ = nullptr;
    const void* sheetWindow_ = nullptr;
    MenuItems items_;
};

} // namespace lists
