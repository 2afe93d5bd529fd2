/*
 * Puts plain functions with int results in front of the compiler and the matcher. A compiled
 * pattern belongs to the caller until re_free, and each match writes its captures into it, so one
 * pattern must not be matched from two threads at once. Captures point into the subject, which
 * must outlive their use.
 */
#include "support/regex/Regex.h"

#include "support/regex/RegexCompiler.h"
#include "support/regex/RegexMatcher.h"

#include <cstring>

RePattern* re_compile(const char* pattern, const char** error) {
    return regex::compilePattern(pattern, error).release();
}

void re_free(RePattern* pattern) {
    delete pattern;
}

int re_match(RePattern* pattern, const char* subject) {
    if (pattern == nullptr || subject == nullptr) {
        return 0;
    }
    const char* const end = subject + std::strlen(subject);
    // The matcher does not look for a longer match to reach the end: "a|ab" on "ab" stops after
    // "a", so the result is 0.
    return regex::matchAt(*pattern, subject, end, subject) == end ? 1 : 0;
}

int re_search_range(RePattern* pattern, const char* begin, const char* end, const char** matchStart,
                    const char** matchEnd) {
    if (pattern == nullptr || begin == nullptr || end == nullptr) {
        return 0;
    }
    const char* start = nullptr;
    const char* const matched = regex::searchRange(*pattern, begin, end, &start);
    if (matched == nullptr) {
        return 0;
    }
    if (matchStart != nullptr) {
        *matchStart = start;
    }
    if (matchEnd != nullptr) {
        *matchEnd = matched;
    }
    return 1;
}

int re_search(RePattern* pattern, const char* subject, const char** matchStart,
              const char** matchEnd) {
    if (subject == nullptr) {
        return 0;
    }
    return re_search_range(pattern, subject, subject + std::strlen(subject), matchStart, matchEnd);
}

int re_group_count(const RePattern* pattern) {
    return pattern != nullptr ? pattern->groupCount : 0;
}

int re_get_group(const RePattern* pattern, int group, ReGroup* capture) {
    if (pattern == nullptr || group < 0 || group >= pattern->groupCount) {
        return 0;
    }
    // A null capture just asks whether the group exists.
    if (capture != nullptr) {
        *capture = pattern->captures[std::size_t(group)];
    }
    return 1;
}
