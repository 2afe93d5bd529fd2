/*
 * Orders two items by importance through comparisons, so extreme values cannot overflow as a
 * subtraction could.
 */
#include "ui/quorvane/lists/common/VXStraplineItem.h"

namespace lists {

int VXStraplineItem::compareImportance(const VXStraplineItem& other) const {
    if (importance > other.importance) {
        return 1;
    }
    if (importance < other.importance) {
        return -1;
    }
    return 0;
}

} // namespace lists
