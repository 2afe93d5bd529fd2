#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fwk {

// Decimal text, "-" for negative values, no leading zeros; locale-independent.
[[nodiscard]] std::string IntToString(std::int32_t value);
[[nodiscard]] std::string Int64ToString(std::int64_t value);
[[nodiscard]] std::string UInt32ToString(std::uint32_t value);

// Appends the pieces of source between delimiters to out. Empty pieces between adjacent
// delimiters and an empty last piece are kept; an empty source appends nothing; an empty
// delimiter gives the whole source as one piece.
void Split(const std::string& source, const std::string& delimiter, std::vector<std::string>& out);

// Letters and digits as they are, a space as "+", every other byte as "%XX".
[[nodiscard]] std::string FormEncode(std::string_view text);

// Letters and digits as they are, every other byte (a space too) as "%" and two lower-case
// hex digits: the URL coding of links that the server decodes with the percent rule only.
[[nodiscard]] std::string PercentEncode(std::string_view text);

// Copies the text into a fixed field of a record, cut so that the terminating zero fits and
// never inside a UTF-8 character.
void CopyCut(char* field, std::size_t size, std::string_view text);
template <std::size_t N>
void CopyCut(char (&field)[N], std::string_view text) {
    CopyCut(field, N, text);
}

// A re-entrant tokenizer. With a text, starts at its beginning; with null, goes on from
// *save (null when *save is null). Tokens end at white space outside double quotes; quotes
// are dropped and a backslash makes the next character literal. The token, cut to size - 1
// characters, is written to buffer with a terminating zero and returned; null when only
// white space is left. *save moves past the character that ended the token, or becomes null
// at the end of the text. A null save or buffer uses a per-thread one (the buffer holds 256
// bytes, size is then ignored). A caller's buffer with size 0 gets nothing: null is returned.
char* NextToken(const char* text, const char** save = nullptr, char* buffer = nullptr,
                std::size_t size = 0);

// One line per 16 bytes: four hex digits of offset, " xx" per byte, three spaces (and three
// more per byte missing from a short last line), the bytes with unprintable ones as ".",
// a newline. No bytes give an empty text.
[[nodiscard]] std::string HexDump(const void* data, std::size_t length);

// The value of one hexadecimal digit (either case), or -1 for any other character.
[[nodiscard]] int HexDigitValue(char c);

} // namespace fwk
