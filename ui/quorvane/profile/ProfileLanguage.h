#pragma once

#include <cstdint>

namespace profile {

// The language the user's own profile names (asked for afresh through a new own profile,
// which also asks the server for it); the device's language when the profile names none.
// Beside the own profile rather than in the language table, which the profile windows stand
// on. Main thread only.
[[nodiscard]] std::int64_t profileLanguage();

} // namespace profile
