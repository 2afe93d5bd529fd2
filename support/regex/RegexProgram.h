#pragma once

#include "support/regex/Regex.h"

#include <cstdint>
#include <vector>

// The compiled form of a pattern: nodes linked into chains by their next index.
namespace regex {

// Opcodes below 256 are literal bytes, the pattern byte read as a signed value.
enum ReOpcode : std::int32_t {
    kReRepeat = 256,         // first: node repeated; second: minimum << 16 | maximum
    kReAlternation = 257,    // first: first branch chain; second: second branch chain
    kReCapture = 258,        // first: inner chain; second: group number
    kReGroup = 259,          // first: inner chain
    kReAny = 260,            //
    kReClass = 261,          // first: first item
    kReNamedClass = 262,     // first: class letter
    kReNegatedClass = 263,   // first: first item
    kReRange = 264,          // first: lowest byte; second: highest byte (0 to 255)
    kReEndOfSubject = 266,   //
    kReStartOfSubject = 267, //
    kReSpaceBoundary = 268,  // first: letter b or B
};

// A maximum of this many repetitions means no limit.
inline constexpr std::int32_t kReNoLimit = 65535;

// The bounds of a repetition share one field, each as an unsigned 16-bit number, so a
// minimum of 32768 or more sets the field's sign bit and must be read back without it.
[[nodiscard]] constexpr std::int32_t packRepeatBounds(std::int32_t minimum,
                                                      std::int32_t maximum) noexcept {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(minimum) & 0xFFFFu) << 16 |
                                     (static_cast<std::uint32_t>(maximum) & 0xFFFFu));
}
[[nodiscard]] constexpr std::int32_t repeatMinimum(std::int32_t bounds) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bounds) >> 16);
}
[[nodiscard]] constexpr std::int32_t repeatMaximum(std::int32_t bounds) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bounds) & 0xFFFFu);
}

struct ReNode {
    std::int32_t opcode = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t next = -1; // -1 ends the chain
};

} // namespace regex

struct RePattern {
    std::vector<regex::ReNode> nodes;
    int groupCount = 0;
    int root = 0;
    std::vector<ReGroup> captures;
};
