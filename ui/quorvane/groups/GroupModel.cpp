/*
 * Keeps a display copy of one group: its texts, member count and rounded avatar. Both a change of
 * the group and the arrival of an awaited picture lead back to setGroup with the same group, which
 * reads everything again and then calls the change handler.
 */
#include "ui/quorvane/groups/GroupModel.h"

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "ui/common/GroupIcons.h"
#include "ui/common/ImageRounding.h"

#include <utility>

namespace groups {

GroupModel::GroupModel(Q::Group* group, ui::AvatarPictureCache& pictures) : pictures_(pictures) {
    setGroup(group);
}

GroupModel::~GroupModel() {
    // Cleared first, so that nothing below can call the handler of a model being destroyed.
    changed_ = nullptr;
    avatarReady_.reset();
    if (pGroup_ != nullptr) {
        setGroup(nullptr);
    }
}

// With the same group the holds go from one to two and back to one, never to zero. A null group
// only lets go: the copied values stay and the handler is not called.
void GroupModel::setGroup(Q::Group* group) {
    // The new group is held before the old one goes, which may be the same group.
    api::VX_RetainGroup(group);
    if (pGroup_ != nullptr) {
        Q::Group* const previous = std::exchange(pGroup_, nullptr);
        previous->removeObserver(this);
        api::VX_ReleaseGroup(previous);
    }
    if (group == nullptr) {
        avatarReady_.reset();
        return;
    }
    pGroup_ = group;
    pGroup_->addObserver(this);

    name_ = QString::fromStdString(group->name);
    description_ = QString::fromStdString(group->description);
    numberOfMembers_ = group->memberCount();
    bool awaiting = false;
    avatarImage_ = ui::ImageRounding::roundedAvatar(
        ui::GroupIcons::groupIcon(group, kAvatarSize, pictures_, &awaiting));
    if (!awaiting) {
        avatarReady_.reset();
    } else if (avatarReady_ == nullptr) {
        // One subscription serves repeated reads until the picture is there.
        avatarReady_ = pictures_.onPictureReady([this] {
            if (pGroup_ != nullptr) {
                setGroup(pGroup_);
            }
        });
    }
    if (changed_) {
        // A copy: the handler may replace itself.
        const std::function<void()> changed = changed_;
        changed();
    }
}

QString GroupModel::numberOfMembersString() const {
    // Not through the text table, as the counts read the same everywhere they are shown.
    switch (numberOfMembers_) {
    case 0:
        return QStringLiteral("No members");
    case 1:
        return QStringLiteral("1 member");
    default:
        // No digit grouping: 1200 gives "1200 members".
        return QStringLiteral("%1 members").arg(numberOfMembers_);
    }
}

void GroupModel::contactableDidChange(Q::Contactable* contactable) {
    if (contactable == nullptr || !contactable->isGroup()) {
        return;
    }
    // The cast relies on the isGroup check above.
    setGroup(static_cast<Q::Group*>(contactable));
}

} // namespace groups
