#pragma once

#include "support/html/HTMLEntities.h"

#include <span>
#include <string>
#include <string_view>

// Text made safe for HTML with named character references, and back. Texts are UTF-8.
namespace html {

// Every character found in the table (sorted by character) becomes its reference. Any other
// character is kept, except that with escapingUnicode a character above 127 becomes a decimal
// reference of its code point ("&#233;"), so that the result is pure ASCII; a byte that is
// not valid UTF-8 then becomes the replacement character's reference.
[[nodiscard]] std::string vx_stringByEscapingHTMLUsingTable(std::string_view text,
                                                            std::span<const HTMLEntity> table,
                                                            bool escapingUnicode);

// The markup characters and HTML 4.01's special set become named references; everything else
// stays as it is.
[[nodiscard]] std::string vx_stringByEscapingForHTML(std::string_view text);

// Every character with a named reference gets it, every other one above 127 a decimal
// reference: the result is pure ASCII.
[[nodiscard]] std::string vx_stringByEscapingForAsciiHTML(std::string_view text);

// Named references of HTML 4.01 (and "&apos;") and decimal or hexadecimal numeric references
// become their characters. A reference is 4 to 10 characters from "&" to ";"; names match
// exactly, letter case included; numbers are plain digits of a character from 1 to U+10FFFF
// other than a surrogate half, and a pair of references to the two halves of a UTF-16
// surrogate pair is read as the one character it encodes. Anything else is left as it is, and a
// replacement is never read again as part of a further reference.
[[nodiscard]] std::string vx_stringByUnescapingFromHTML(std::string_view text);

} // namespace html
