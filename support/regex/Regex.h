#pragma once

#include <cstddef>

// A small byte-oriented regular-expression engine behind plain functions: a pattern is
// compiled once, then matched against a whole text or searched for in one, and its groups are
// read back. Matching never backtracks into a finished alternative, and a quantifier takes
// the fewest repetitions after which the node that follows it matches (see RegexMatcher.cpp).

struct RePattern;

// One captured group: where it starts in the subject and how many bytes it spans; a group that
// took no part in the match has no start.
struct ReGroup {
    const char* start = nullptr;
    std::size_t length = 0;
};

// The compiled pattern, or null with *error (when given) set to one of the texts:
// "unexpected character", "empty class", "letter expected", "unfinished range",
// "invalid range", "cannot use character classes in ranges", "number expected",
// ", or } expected", "expected paren", "overflow in numeric constant".
[[nodiscard]] RePattern* re_compile(const char* pattern, const char** error);

// Frees a compiled pattern; a null pattern is ignored.
void re_free(RePattern* pattern);

// 1 when the pattern, tried at the first byte, matches the whole subject; else 0.
[[nodiscard]] int re_match(RePattern* pattern, const char* subject);

// Tries the pattern at every position from begin to end - 1 and stops at the first match:
// 1 with its start and end (each when asked for), else 0. An empty range never matches.
[[nodiscard]] int re_search_range(RePattern* pattern, const char* begin, const char* end,
                                  const char** matchStart, const char** matchEnd);

// re_search_range over the whole text.
[[nodiscard]] int re_search(RePattern* pattern, const char* subject, const char** matchStart,
                            const char** matchEnd);

// The number of groups, group 0 (the whole match) included.
[[nodiscard]] int re_group_count(const RePattern* pattern);

// 1 with the group's capture from the last match, or 0 for a number out of range.
[[nodiscard]] int re_get_group(const RePattern* pattern, int group, ReGroup* capture);
