#pragma once

#include "support/regex/RegexProgram.h"

namespace regex {

// Matches the program at one position of the subject [begin, end), filling its captures:
// the end of the match, or null when it does not match there.
[[nodiscard]] const char* matchAt(RePattern& pattern, const char* begin, const char* end,
                                  const char* at);

} // namespace regex
