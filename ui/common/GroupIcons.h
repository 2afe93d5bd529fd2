#pragma once

#include <QImage>

namespace Q {
class Group;
} // namespace Q

namespace ui {

class AvatarPictureCache;

// The pictures of groups: the cached avatar filling the square, or the group picture.
class GroupIcons final {
public:
    GroupIcons() = delete;

    [[nodiscard]] static QImage groupIcon(Q::Group* group, int size);
    // The same with the avatar from the decoded pictures, for what paints often (list rows):
    // nothing is decoded here, and until the avatar is ready the picture is the group picture.
    [[nodiscard]] static QImage groupIcon(Q::Group* group, int size, AvatarPictureCache& pictures);
};

} // namespace ui
