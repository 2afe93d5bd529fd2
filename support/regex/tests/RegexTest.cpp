/*
 * Checks the regex interface from outside: what compiles, what each error says, where matches lie
 * and what the groups hold. Most tests walk a table of cases, compile each pattern through the
 * compile helper and compare offsets from the start of the subject. Captures are kept in the
 * pattern and point into the subject, so a group has to be read before the next match on that
 * pattern and while the subject's string is still alive.
 */
#include "support/regex/Regex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a pattern that failed to compile
// does not reach re_free.
struct Free {
    void operator()(RePattern* pattern) const { re_free(pattern); }
};
using Pattern = std::unique_ptr<RePattern, Free>;

// Reports a failed compile with its message but still returns null, because an ASSERT macro cannot
// leave a function that returns a value. Callers that go on to use the pattern therefore check it
// with ASSERT_NE themselves.
Pattern compile(const char* text) {
    const char* error = nullptr;
    Pattern pattern(re_compile(text, &error));
    EXPECT_NE(pattern, nullptr) << text << ": " << (error != nullptr ? error : "");
    return pattern;
}

struct ErrorCase {
    const char* pattern;
    const char* error;
};

TEST(RegexTest, CompileErrors) {
    // The bound 65535 is refused although it fits in 16 bits, because as a maximum it is
    // kReNoLimit; 65534 is the largest count that can be written. The limit goes by the value, not
    // by the number of digits: a{0065536} overflows, while a{000000001} compiles in
    // LargestBoundsCompile.
    const ErrorCase cases[] = {
        {"a**", "unexpected character"},
        {"a+*", "unexpected character"},
        {"*a", "unexpected character"},
        {"ab)", "unexpected character"},
        {"a{x}", "number expected"},
        {"a{,3}", "number expected"},
        {"[]", "empty class"},
        {"[^]", "empty class"},
        {"a\x01", "letter expected"},
        {"caf\xe9", "letter expected"},
        {"a\\", "letter expected"},
        {"[a-\x01]", "letter expected"},
        {"[a-", "letter expected"},
        {"[a-]", "unfinished range"},
        {"[z-a]", "invalid range"},
        {"[\\d-z]", "cannot use character classes in ranges"},
        {"[abc", "expected paren"},
        {"(ab", "expected paren"},
        {"(?x)", "expected paren"},
        {"(?:ab", "expected paren"},
        {"a{2,3", "expected paren"},
        {"a{2,x}", "expected paren"},
        {"a{2", ", or } expected"},
        {"a{2x}", ", or } expected"},
        {"a{1234567890}", "overflow in numeric constant"},
        {"a{65535}", "overflow in numeric constant"},
        {"a{1,70000}", "overflow in numeric constant"},
        {"a{0065536}", "overflow in numeric constant"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Null again for each case, so a message found below was set by this very compile.
        const char* error = nullptr;
        EXPECT_EQ(re_compile(c.pattern, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, c.error);
    }
    // The error slot is optional.
    EXPECT_EQ(re_compile("[]", nullptr), nullptr);
}

TEST(RegexTest, CountedMinimumsUseAllSixteenBits) {
    // The minimum sits in the upper half of the packed bounds: 40000 is 0x9C40, and a{40000,}
    // packs to 0x9C40FFFF, a negative number. Shifted down with its sign it would be below zero
    // and any count would satisfy it. 32767 is the last minimum that leaves the sign bit clear,
    // 32768 the first that sets it.
    const struct {
        const char* pattern;
        std::size_t tooFew;
        std::size_t enough;
    } cases[] = {
        {"a{32767}", 32766, 32767},
        {"a{32768}", 32767, 32768},
        {"a{40000,}", 39999, 40000},
        {"a{65534,65534}", 65533, 65534},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Pattern pattern = compile(c.pattern);
        ASSERT_NE(pattern, nullptr);
        // A minimum misread as negative would show here first, as a match of no bytes at all.
        EXPECT_EQ(re_match(pattern.get(), ""), 0);
        EXPECT_EQ(re_match(pattern.get(), std::string(c.tooFew, 'a').c_str()), 0);
        EXPECT_EQ(re_match(pattern.get(), std::string(c.enough, 'a').c_str()), 1);
    }
    // One a below the minimum, one above the maximum, then a count between them. The x and y pin
    // both ends, so a surplus a cannot simply be left over.
    const Pattern bounded = compile("x(a{32768,40000})y");
    ASSERT_NE(bounded, nullptr);
    EXPECT_EQ(re_match(bounded.get(), ("x" + std::string(32767, 'a') + "y").c_str()), 0);
    EXPECT_EQ(re_match(bounded.get(), ("x" + std::string(40001, 'a') + "y").c_str()), 0);
    // Kept in a variable because the capture's pointer is compared with it after the match; a
    // temporary would be gone by then.
    const std::string subject = "x" + std::string(35000, 'a') + "y";
    ASSERT_EQ(re_match(bounded.get(), subject.c_str()), 1);
    ReGroup capture;
    ASSERT_EQ(re_get_group(bounded.get(), 1, &capture), 1);
    EXPECT_EQ(capture.start, subject.c_str() + 1);
    EXPECT_EQ(capture.length, 35000u);
}

// The counterpart of CompileErrors: the highest bounds, a zero-padded count, and an empty pattern,
// branch and group are all valid.
TEST(RegexTest, LargestBoundsCompile) {
    for (const char* text : {"a{65534}", "a{0,65534}", "a{000000001}", "", "a|", "()"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(compile(text), nullptr);
    }
}

// What one pattern should do with one subject: matchesWhole is for re_match, which must use up the
// subject, and the offsets are for re_search. For a.*b on axbyb the search ends at 3, after the
// first b, so the whole of five bytes does not match. searchEnd is not looked at when searchStart
// is -1.
struct MatchCase {
    const char* pattern;
    const char* subject;
    bool matchesWhole;
    int searchStart; // -1: not found
    int searchEnd;
};

TEST(RegexTest, MatchAndSearch) {
    // In a*ab on aab, the a after the star already matches at 0, so the star takes nothing; b then
    // meets the second a and the attempt fails. From 1 the same steps reach the b, which gives 1
    // to 3. For .* on an empty subject the whole matches but the search finds nothing, as there is
    // no position before the end to try.
    const MatchCase cases[] = {
        // A repetition stops at the first count after which the next node matches.
        {"a.*b", "axbyb", false, 0, 3},
        {"a.*b", "ab", true, 0, 2},
        {"x?x", "x", true, 0, 1},
        {"a*ab", "aab", false, 1, 3},
        {"a{2,3}", "a", false, -1, 0},
        {"a{2,3}", "aa", true, 0, 2},
        {"a{2,3}", "aaa", true, 0, 3},
        {"a{2,3}", "aaaa", false, 0, 3},
        {"a{2}", "aa", true, 0, 2},
        {"a{2,}b", "aaaab", true, 0, 5},
        {"a{0}b", "b", true, 0, 1},
        {"(a{65534})?b", "b", true, 0, 1},
        // With nothing after it, or only something optional, a repetition takes all it can.
        {"\\d+", "ab123c", false, 2, 5},
        {"a*b*", "aab", true, 0, 3},
        // No going back into an alternative that matched.
        {"(a|ab)c", "abc", false, -1, 0},
        {"(ab|cd)e", "cde", true, 0, 3},
        {"^ab", "cab", false, -1, 0},
        {"ab$", "abab", false, 2, 4},
        {"[a-c]+x", "zzabcx", false, 2, 6},
        {"[^0-9]+", "12ab3", false, 2, 4},
        {"[\\d_]+", "1_2", true, 0, 3},
        {"\\w+@\\w+\\.com", "mail joe@example.com now", false, 5, 20},
        {"\\.", "x", false, -1, 0},
        {"\\t\\n", "\t\n", true, 0, 2},
        {"\\u\\l\\x\\X", "Ab9z", true, 0, 4},
        {"\\S\\s\\P\\p", "a b!", true, 0, 4},
        // Space boundaries: between white space and other text, and at the subject's edges.
        {"\\bfoo", "a foo", false, 2, 5},
        {"o\\b", "foo bar", false, 2, 3},
        {"\\Bo", "foo", false, 1, 2},
        {"\\b", "   ", false, -1, 0},
        // Empty subjects and patterns.
        {".*", "", true, -1, 0},
        {"", "abc", false, 0, 0},
        // Groups that match nothing do not loop.
        {"()*a", "a", true, 0, 1},
        {"(a*)*b", "aab", true, 0, 3},
        {"(?:ab)+", "ababab", true, 0, 6},
        // Bytes above 127 by escape, and ranges over them.
        {"caf\\\xe9", "caf\xe9", true, 0, 4},
        {"[\\\x80-\\\xff]+", "a\xc3\xa9", false, 1, 3},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        const Pattern pattern = compile(c.pattern);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(re_match(pattern.get(), c.subject), c.matchesWhole ? 1 : 0);
        const char* start = nullptr;
        const char* end = nullptr;
        const int found = re_search(pattern.get(), c.subject, &start, &end);
        EXPECT_EQ(found, c.searchStart >= 0 ? 1 : 0);
        // After a wrong result, already reported above, start may still be null, and a difference
        // with it would mean nothing.
        if (found == 1 && c.searchStart >= 0) {
            EXPECT_EQ(start - c.subject, c.searchStart);
            EXPECT_EQ(end - c.subject, c.searchEnd);
        }
    }
}

// Gives nullopt both for a number that is refused and for a group that took no part in the match.
// A group that matched nothing still has a start and gives an empty string. The text is copied, so
// it outlasts the next match.
std::optional<std::string> group(const RePattern* pattern, int number) {
    ReGroup capture;
    if (re_get_group(pattern, number, &capture) != 1 || capture.start == nullptr) {
        return std::nullopt;
    }
    return std::string(capture.start, capture.length);
}

TEST(RegexTest, GroupsAreNumberedByOpeningParenthesis) {
    const Pattern pattern = compile("(a)(?:b)(c(d))|(x)");
    ASSERT_NE(pattern, nullptr);
    // Group 0, the whole match, counts too, and (?:b) takes no number, so the valid numbers are 0
    // to 4 and 5 is the first one refused.
    EXPECT_EQ(re_group_count(pattern.get()), 5);
    ASSERT_EQ(re_search(pattern.get(), "zabcdz", nullptr, nullptr), 1);
    EXPECT_EQ(group(pattern.get(), 0), "abcd");
    EXPECT_EQ(group(pattern.get(), 1), "a");
    EXPECT_EQ(group(pattern.get(), 2), "cd");
    EXPECT_EQ(group(pattern.get(), 3), "d");
    EXPECT_EQ(group(pattern.get(), 4), std::nullopt);
    ReGroup capture;
    EXPECT_EQ(re_get_group(pattern.get(), 5, &capture), 0);
    EXPECT_EQ(re_get_group(pattern.get(), -1, &capture), 0);

    // A group of the branch that failed is cleared.
    ASSERT_EQ(re_match(pattern.get(), "x"), 1);
    // The search before left "a" in this group, so a stale capture would show here.
    EXPECT_EQ(group(pattern.get(), 1), std::nullopt);
    EXPECT_EQ(group(pattern.get(), 4), "x");
}

// Each of these tries the same group at every position again for every position it starts
// from: without memory of what failed where, 20,000 bytes would take hours.
TEST(RegexTest, NestedRepetitionsDoNotRepeatTheirWork) {
    constexpr std::ptrdiff_t kLength = 20'000;
    // In a*(a*b)c the group already matches at 0, so the leading star takes nothing and group 1
    // spans all the a's and the b. In (a*x|a)*c there is no x, so each round falls to the second
    // branch and takes one a; the group keeps the last round, from kLength - 1 to kLength.
    const struct {
        const char* pattern;
        const char* tail;
        std::ptrdiff_t searchEnd; // -1: no match
        std::ptrdiff_t groupStart;
        std::ptrdiff_t groupEnd;
    } cases[] = {
        {"a*(a*b)c", "", -1, 0, 0},
        {"a*(a*b)c", "bc", kLength + 2, 0, kLength + 1},
        {"(a*x|a)*c", "", -1, 0, 0},
        {"(a*x|a)*c", "c", kLength + 1, kLength - 1, kLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on a..a" + c.tail);
        const Pattern pattern = compile(c.pattern);
        ASSERT_NE(pattern, nullptr);
        const std::string subject = std::string(std::size_t(kLength), 'a') + c.tail;
        const char* start = nullptr;
        const char* end = nullptr;
        const int found = re_search(pattern.get(), subject.c_str(), &start, &end);
        // The two must agree because each match here covers the whole subject. This call also runs
        // last, so the group read below comes from re_match, while start and end come from the
        // search.
        EXPECT_EQ(re_match(pattern.get(), subject.c_str()), found);
        ASSERT_EQ(found, c.searchEnd >= 0 ? 1 : 0);
        if (found == 1) {
            EXPECT_EQ(start, subject.c_str());
            EXPECT_EQ(end - subject.c_str(), c.searchEnd);
            ReGroup capture;
            ASSERT_EQ(re_get_group(pattern.get(), 1, &capture), 1);
            EXPECT_EQ(capture.start - subject.c_str(), c.groupStart);
            EXPECT_EQ(capture.start + capture.length - subject.c_str(), c.groupEnd);
        }
    }
}

TEST(RegexTest, SearchRangeAnchorsAtItsBegin) {
    // ^ and $ hold at the edges of the range, not of the text: in "bc" the b follows an a and a d
    // comes after the c, yet it matches. In "abc" ^ holds only at the a, so the first search
    // fails.
    const Pattern pattern = compile("^b.$");
    ASSERT_NE(pattern, nullptr);
    const char* text = "abcd";
    const char* start = nullptr;
    const char* end = nullptr;
    EXPECT_EQ(re_search_range(pattern.get(), text, text + 3, &start, &end), 0);
    ASSERT_EQ(re_search_range(pattern.get(), text + 1, text + 3, &start, &end), 1);
    EXPECT_EQ(start, text + 1);
    EXPECT_EQ(end, text + 3);
    EXPECT_EQ(re_search_range(pattern.get(), text + 1, text + 1, &start, &end), 0);
}

} // namespace
