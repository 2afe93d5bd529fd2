#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexilon {

// Numbers inside packet headers, DataMap values and records, read from the bytes given
// only (values carry no terminator) and whatever the process locale.

// The C library's atoi rules: leading blanks, an optional sign, decimal digits; anything
// after them is ignored; 0 when no digit comes. Clamped to the type's range.
[[nodiscard]] std::int32_t ReadInt(std::string_view text);
[[nodiscard]] std::int64_t ReadInt64(std::string_view text);

// strtoull in base 10: leading blanks, an optional sign (a minus negates modulo 2^64),
// decimal digits; too large gives the maximum; 0 when no digit comes.
[[nodiscard]] std::uint64_t ReadUnsigned64(std::string_view text);

// "%u" as scanf reads it: empty when no digit comes; too large gives the maximum.
[[nodiscard]] std::optional<std::uint32_t> ScanUnsigned32(std::string_view text);

// A decimal number with "." as its separator, as atof reads it (leading blanks, sign,
// digits, fraction, exponent); 0 when none comes.
[[nodiscard]] float ReadFloat(std::string_view text);

} // namespace vexilon
