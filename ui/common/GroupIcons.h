#pragma once

#include <QImage>

namespace Q {
class Group;
} // namespace Q

namespace ui {

// The pictures of groups: the cached avatar filling the square, or the group picture.
class GroupIcons final {
public:
    GroupIcons() = delete;

    [[nodiscard]] static QImage groupIcon(Q::Group* group, int size);
};

} // namespace ui
