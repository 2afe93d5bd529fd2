#pragma once

#include "core/api/Records.h"

#include <QString>

namespace locationui {

// Who may see the user's location: the privacy pop-up's items are tagged 0 to 3, each tag
// one audience wider than the one before. In the "loc" access record a tag sets the first
// `tag` of the three cumulative "a" levels (bits 2, 4 and 8).
class LocationPrivacy final {
public:
    static constexpr int kTagCount = 4;

    struct Levels {
        bool level1 = false;
        bool level2 = false;
        bool level3 = false;
        bool operator==(const Levels&) const = default;
    };

    // The levels of a tag; a tag outside 0 to 3 has none.
    [[nodiscard]] static Levels levelsForTag(int tag);
    // The widest level set: 3 with bit 8, else 2 with bit 4, else 1 with bit 2, else 0.
    [[nodiscard]] static int tagForAccess(const VX_USERACLDATA& record);
    // Sets the record's three levels for the tag; true when any of them changed. A tag outside
    // 0 to 3 leaves the record as it is.
    static bool applyTag(int tag, VX_USERACLDATA& record);
    // The pop-up item's title of a tag.
    [[nodiscard]] static QString titleForTag(int tag);
};

} // namespace locationui
