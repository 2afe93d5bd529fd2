#include "support/regex/RegexMatcher.h"

#include <algorithm>
#include <cctype>

namespace regex {

namespace {

// Class tests of the C library, on the byte.
bool inNamedClass(char letter, unsigned char c) {
    switch (letter) {
    case 'a':
        return std::isalpha(c) != 0;
    case 'c':
        return std::iscntrl(c) != 0;
    case 'd':
        return std::isdigit(c) != 0;
    case 'l':
        return std::islower(c) != 0;
    case 'p':
        return std::ispunct(c) != 0;
    case 's':
        return std::isspace(c) != 0;
    case 'u':
        return std::isupper(c) != 0;
    case 'w':
        return std::isalnum(c) != 0 || c == '_';
    case 'x':
        return std::isxdigit(c) != 0;
    case 'A':
    case 'C':
    case 'D':
    case 'P':
    case 'S':
    case 'W':
    case 'X':
        return !inNamedClass(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))),
                             c);
    default:
        return false;
    }
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// What follows a node: the next node of its own chain, then those of the chains around it.
struct Continuation {
    int node = -1;
    const Continuation* outer = nullptr;
};

class Matcher {
public:
    Matcher(RePattern& pattern, const char* begin, const char* end)
        : nodes_(pattern.nodes), captures_(pattern.captures), begin_(begin), end_(end) {}

    const char* matchChain(int index, const char* at, const Continuation* after) {
        while (index >= 0 && at != nullptr) {
            const Continuation rest{node(index).next, after};
            at = matchNode(index, at, &rest);
            index = node(index).next;
        }
        return at;
    }

    // Matches one node; `after` is what follows it.
    const char* matchNode(int index, const char* at, const Continuation* after) {
        const ReNode& n = node(index);
        if (n.opcode < 256) {
            return at < end_ && static_cast<signed char>(*at) == n.opcode ? at + 1 : nullptr;
        }
        switch (n.opcode) {
        case kReAny:
            return at < end_ ? at + 1 : nullptr;
        case kReClass:
        case kReNegatedClass:
            if (at < end_ &&
                inClass(n.first, static_cast<unsigned char>(*at)) == (n.opcode == kReClass)) {
                return at + 1;
            }
            return nullptr;
        case kReNamedClass:
            return at < end_ &&
                           inNamedClass(static_cast<char>(n.first), static_cast<unsigned char>(*at))
                       ? at + 1
                       : nullptr;
        case kReStartOfSubject:
            return at == begin_ ? at : nullptr;
        case kReEndOfSubject:
            return at == end_ ? at : nullptr;
        case kReSpaceBoundary:
            return atSpaceBoundary(at) == (n.first == 'b') ? at : nullptr;
        case kReCapture: {
            const char* const matched = matchChain(n.first, at, after);
            ReGroup& capture = captures_[std::size_t(n.second)];
            capture = matched != nullptr ? ReGroup{at, std::size_t(matched - at)} : ReGroup{};
            return matched;
        }
        case kReGroup:
            return matchChain(n.first, at, after);
        case kReAlternation: {
            // The first branch that matches is kept; the match never comes back into it.
            if (const char* matched = matchChain(n.first, at, after)) {
                return matched;
            }
            return matchChain(n.second, at, after);
        }
        case kReRepeat:
            return matchRepeat(n, at, after);
        default:
            return nullptr;
        }
    }

private:
    const ReNode& node(int index) const { return nodes_[std::size_t(index)]; }

    bool inClass(int item, unsigned char c) const {
        for (; item >= 0; item = node(item).next) {
            const ReNode& n = node(item);
            if (n.opcode < 256) {
                if (static_cast<signed char>(c) == n.opcode) {
                    return true;
                }
            } else if (n.opcode == kReRange) {
                if (c >= n.first && c <= n.second) {
                    return true;
                }
            } else if (n.opcode == kReNamedClass) {
                if (inNamedClass(static_cast<char>(n.first), c)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Where white space meets other text, or the subject's edge meets other text.
    bool atSpaceBoundary(const char* at) const {
        if (begin_ == end_) {
            return false;
        }
        if (at == begin_) {
            return !isSpace(*at);
        }
        if (at == end_) {
            return !isSpace(at[-1]);
        }
        return isSpace(at[-1]) != isSpace(*at);
    }

    static bool isOptionalRepeat(const ReNode& n) {
        return n.opcode == kReRepeat && (n.second >> 16) == 0;
    }

    // The repeated node matches again and again; after each success (and before the first
    // when none are required) the node that follows is tried, and the repetition stops at the
    // first count within its bounds after which that node matches. When what follows is
    // itself optional, or nothing follows, the repetition takes all it can.
    const char* matchRepeat(const ReNode& n, const char* at, const Continuation* after) {
        const int minimum = n.second >> 16;
        const int maximum = n.second & 0xFFFF;
        const bool unlimited = maximum == kReNoLimit;

        const Continuation* look = after;
        while (look != nullptr && look->node < 0) {
            look = look->outer;
        }
        if (look != nullptr && isOptionalRepeat(node(look->node))) {
            look = nullptr;
        }
        const Continuation lookAfter{look != nullptr ? node(look->node).next : -1,
                                     look != nullptr ? look->outer : nullptr};
        const auto followerMatches = [&](const char* position) {
            return look != nullptr && matchNode(look->node, position, &lookAfter) != nullptr;
        };

        int count = 0;
        if (minimum == 0 && followerMatches(at)) {
            return at;
        }
        while (unlimited || count < maximum) {
            const char* const next = matchNode(n.first, at, after);
            if (next == nullptr) {
                break;
            }
            if (next == at) {
                // Matched nothing: every further round would do the same.
                count = std::max(count + 1, minimum);
                break;
            }
            ++count;
            at = next;
            if (count >= minimum && followerMatches(at)) {
                return at;
            }
        }
        if (count < minimum || (!unlimited && count > maximum)) {
            return nullptr;
        }
        return at;
    }

    const std::vector<ReNode>& nodes_;
    std::vector<ReGroup>& captures_;
    const char* begin_;
    const char* end_;
};

} // namespace

const char* matchAt(RePattern& pattern, const char* begin, const char* end, const char* at) {
    std::fill(pattern.captures.begin(), pattern.captures.end(), ReGroup{});
    return Matcher(pattern, begin, end).matchNode(pattern.root, at, nullptr);
}

} // namespace regex
