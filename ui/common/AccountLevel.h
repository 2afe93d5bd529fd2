#pragma once

namespace ui {

// The user's own account level from the privilege bits in "my_profile/privileges": 2 with
// bit 20 set, otherwise 1 with any bit set, otherwise 0.
[[nodiscard]] int VXGetMyAccountLevel();

} // namespace ui
