#pragma once

#include <string_view>

namespace ui {

// Both read as C's atoi reads: leading blanks (space, \t, \n, \v, \f, \r), an optional sign,
// then decimal digits; 0 when there are none. They differ only in a value that does not fit
// an int, where atoi itself is undefined.

// 0 when the value does not fit: a port or an avatar id that large is no value at all.
[[nodiscard]] int atoiValue(std::string_view text);

// INT_MAX or INT_MIN when the value does not fit: a count or an amount that large is as
// large as it can be.
[[nodiscard]] int atoiSaturating(std::string_view text);

} // namespace ui
