/*
 * Maps the privilege bits to a level, testing bit 20 first, so 0x100001 gives 2, not 1.
 */
#include "ui/common/AccountLevel.h"

#include "core/api/ApiVariables.h"

#include <cstdint>

namespace ui {

int VXGetMyAccountLevel() {
    const auto bits = static_cast<std::uint32_t>(api::VX_GetVariableInt("my_profile/privileges"));
    if ((bits & 0x100000U) != 0) {
        return 2;
    }
    return bits != 0 ? 1 : 0;
}

} // namespace ui
