#pragma once

#include <QString>

struct VX_GROUPDATA;

namespace lists {

// What a group row shows apart from the painting; the lines go where a contact row's go.
class GroupListItemCell final {
public:
    static constexpr double kImageSize = 52.0;

    [[nodiscard]] static QString name(const VX_GROUPDATA& record);
    // The description, or "Group Chat" when the group has none.
    [[nodiscard]] static QString secondLine(const VX_GROUPDATA& record);
};

} // namespace lists
