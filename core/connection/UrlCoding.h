#pragma once

#include <cstddef>

namespace fwk {

// Percent-encoding: ASCII letters and digits as they are, every other byte as "%" and two
// lower-case hex digits. Returns the size of the result with its terminating zero byte;
// copies result and zero into out only when out is given and that size fits in size.
std::size_t UrlEncode(const char* text, char* out, std::size_t size);

// Percent-decoding: "%" and the two characters after it become the byte those characters
// give as a hexadecimal number (as much of them as reads as one; "%zz" gives a zero byte);
// a "%" with fewer than two characters after it is dropped. "+" stays "+". Size and copy
// as UrlEncode.
std::size_t UrlDecode(const char* text, char* out, std::size_t size);

} // namespace fwk
