#pragma once

#include <string>
#include <vector>

namespace dates {

// The user's languages, most preferred first, as the desktop session states them (the
// LANGUAGE list, then the message locale), in BCP 47 form such as "de-CH"; empty when the
// session names none.
[[nodiscard]] std::vector<std::string> PreferredLanguages();

} // namespace dates
