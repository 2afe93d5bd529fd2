#pragma once

#include "ui/common/DomNode.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <QString>

#include <cstdint>

namespace Q {
class Group;
} // namespace Q

namespace groups {

// How the page's two buttons stand. Join/Leave tag: 1 "Join", 0 "Leave".
struct GroupDetailButtons {
    QString muteTitle;
    QString joinLeaveTitle;
    int joinLeaveTag = 1;
    bool joinLeaveEnabled = true;
};

// What the group page's controller draws into: the window with the avatar, the general,
// location and statistics tabs and the two buttons.
class GroupDetailView {
public:
    virtual ~GroupDetailView() = default;

    // The top-level window that the sheets and alerts belong to.
    [[nodiscard]] virtual const void* window() const = 0;
    virtual void showTitle(const QString& title) = 0;
    // The new content of the general and the location page's "form" (the node is a "form"
    // whose children replace those of the page's form).
    virtual void showGeneral(const ui::DomNode& form) = 0;
    virtual void showLocation(const ui::DomNode& form) = 0;
    virtual void showButtons(const GroupDetailButtons& buttons) = 0;
    // The cached avatar file to show scaled (empty or unreadable: the group's icon at 160
    // unscaled). The view tells avatarLoaded() the size of what the file gave.
    virtual void showAvatar(Q::Group* group, const QString& avatarFile) = 0;
    // Loads the group's statistics into the statistics tab.
    virtual void loadStats(std::int64_t groupId) = 0;
    // Each made on its first request and kept with the window.
    virtual GroupPasswordSheet& passwordSheet() = 0;
    virtual ModalSheet& progressSheet() = 0;

protected:
    GroupDetailView() = default;
    GroupDetailView(const GroupDetailView&) = default;
    GroupDetailView& operator=(const GroupDetailView&) = default;
};

} // namespace groups
