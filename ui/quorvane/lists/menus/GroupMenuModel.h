#pragma once

#include "ui/quorvane/lists/menus/MenuItem.h"

namespace Q {
class Group;
} // namespace Q

namespace lists {

class GroupPropertiesOpener;

// What the context menu of a group row (MnuGroup) shows and does: open the group's chat,
// leave the group at once (no question asked), open the group's page. Keeps a counted
// reference to the group while it lives. Main thread only.
class GroupMenuModel final {
public:
    enum Action { kChat = 1, kLeave, kProperties };

    // The opener must outlive the model; null leaves "Properties" doing nothing.
    GroupMenuModel(Q::Group* group, GroupPropertiesOpener* groupProperties);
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
    MenuItems items_;
};

} // namespace lists
