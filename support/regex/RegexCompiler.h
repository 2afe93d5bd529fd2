#pragma once

#include "support/regex/RegexProgram.h"

#include <memory>

namespace regex {

// Parses the pattern into a program, or gives null with *error set to the reason.
[[nodiscard]] std::unique_ptr<RePattern> compilePattern(const char* pattern, const char** error);

} // namespace regex
