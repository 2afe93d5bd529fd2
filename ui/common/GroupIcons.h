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

    // The avatar comes from the decoded pictures: nothing is decoded here, and until the
    // avatar is ready the picture is the group picture and awaiting (when given) says so.
    [[nodiscard]] static QImage groupIcon(Q::Group* group, int size, AvatarPictureCache& pictures,
                                          bool* awaiting = nullptr);
};

} // namespace ui
