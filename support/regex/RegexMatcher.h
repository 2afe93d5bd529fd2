#pragma once

#include "support/regex/RegexProgram.h"

namespace regex {

// Matches the program at one position of the subject [begin, end), filling its captures:
// the end of the match, or null when it does not match there.
[[nodiscard]] const char* matchAt(RePattern& pattern, const char* begin, const char* end,
                                  const char* at);

// Tries the program at every position from begin to end - 1 and stops at the first that
// matches, with its captures filled: the end of that match, its start in *matchStart; null
// when no position matches.
[[nodiscard]] const char* searchRange(RePattern& pattern, const char* begin, const char* end,
                                      const char** matchStart);

} // namespace regex
