#pragma once

#include "core/api/ContactableObserver.h"
#include "ui/common/AvatarPictureCache.h"

#include <QImage>
#include <QString>

#include <functional>

namespace Q {
class Group;
} // namespace Q

namespace groups {

// One group of a list of groups found, as a grid item shows it: copies of the group's name,
// description, member count and round avatar, taken again whenever the group changes. Holds
// one reference of the group while it shows it. Main thread only.
class GroupModel final : public Q::ContactableObserver {
public:
    explicit GroupModel(Q::Group* group = nullptr,
                        ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());
    ~GroupModel() override;
    GroupModel(const GroupModel&) = delete;
    GroupModel& operator=(const GroupModel&) = delete;

    // Shows the group (null: none; the copies keep their last values).
    void setGroup(Q::Group* group);
    [[nodiscard]] Q::Group* pGroup() const { return pGroup_; }

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QString& description() const { return description_; }
    [[nodiscard]] unsigned numberOfMembers() const { return numberOfMembers_; }
    // The group's picture at 52 pixels, cut round.
    [[nodiscard]] const QImage& avatarImage() const { return avatarImage_; }
    // "No members", "1 member" or "<count> members".
    [[nodiscard]] QString numberOfMembersString() const;

    // Called after every new copy of the group's fields, so that whoever draws the model
    // draws it again; one at a time.
    void setChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

    // Q::ContactableObserver.
    void contactableDidChange(Q::Contactable* contactable) override;

    static constexpr int kAvatarSize = 52;

private:
    ui::AvatarPictureCache& pictures_;
    // While the avatar is being decoded: the copies are taken again once it is ready.
    ui::AvatarPictureCache::Listening avatarReady_;
    Q::Group* pGroup_ = nullptr;
    QString name_;
    QString description_;
    unsigned numberOfMembers_ = 0;
    QImage avatarImage_;
    std::function<void()> changed_;
};

} // namespace groups
