#include "support/regex/RegexMatcher.h"

#include "support/regex/RegexMemo.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// What matching a node (or a repetition from one of its rounds on) at a position gives
// depends on nothing else: every node has one place in the program, so what follows it is
// always the same, and matching never reads a capture. Its one side effect is the captures it
// writes, remembered with it (the last value of each group) so that a second visit replays
// them instead of matching again. That keeps patterns that try the same nodes at the same
// positions over and over (repetitions nested in repetitions, a repetition followed by a
// group that scans ahead) linear in the subject.
//
// Most patterns are linear without that memory, so it is switched on only once matching
// has taken more than this many node visits per byte of the subject.
constexpr std::size_t kVisitsPerByteBeforeMemory = 32;
constexpr std::size_t kVisitsBeforeMemory = 4096;

class Matcher {
public:
    Matcher(RePattern& pattern, const char* begin, const char* end)
        : nodes_(pattern.nodes), captures_(pattern.captures), root_(pattern.root), begin_(begin),
          end_(end), visitBudget_(kVisitsBeforeMemory + kVisitsPerByteBeforeMemory *
                                                            static_cast<std::size_t>(end - begin)),
          seen_(pattern.captures.size(), 0) {}

    // The whole program tried at one position, with its captures cleared first.
    const char* matchAt(const char* at) {
        std::fill(captures_.begin(), captures_.end(), ReGroup{});
        memo_.setFloor(offset(at));
        return matchNode(root_, at, nullptr);
    }

private:
    struct Visit {
        MemoKey key;
        std::size_t mark = 0; // the capture log's length when the visit began
    };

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
        if (!remembering_ && ++nodeVisits_ > visitBudget_) {
            remembering_ = true;
        }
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
        case kReCapture:
        case kReGroup:
        case kReAlternation:
            return remembered(MemoKey{index, 0, offset(at)},
                              [&] { return matchGroup(n, at, after); });
        case kReRepeat:
            return matchRepeat(index, n, at, after);
        default:
            return nullptr;
        }
    }

    const char* matchGroup(const ReNode& n, const char* at, const Continuation* after) {
        switch (n.opcode) {
        case kReCapture: {
            const char* const matched = matchChain(n.first, at, after);
            writeCapture(n.second,
                         matched != nullptr ? ReGroup{at, std::size_t(matched - at)} : ReGroup{});
            return matched;
        }
        case kReGroup:
            return matchChain(n.first, at, after);
        case kReAlternation:
            // The first branch that matches is kept; the match never comes back into it.
            if (const char* matched = matchChain(n.first, at, after)) {
                return matched;
            }
            return matchChain(n.second, at, after);
        default:
            return nullptr;
        }
    }

    const ReNode& node(int index) const { return nodes_[std::size_t(index)]; }

    std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - begin_); }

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
        return n.opcode == kReRepeat && repeatMinimum(n.second) == 0;
    }

    // The repeated node matches again and again; after each success (and before the first
    // when none are required) the node that follows is tried, and the repetition stops at the
    // first count within its bounds after which that node matches. When what follows is
    // itself optional, or nothing follows, the repetition takes all it can.
    const char* matchRepeat(int index, const ReNode& n, const char* at, const Continuation* after) {
        const int minimum = repeatMinimum(n.second);
        const int maximum = repeatMaximum(n.second);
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
        const auto outcome = [&](int count, const char* position) -> const char* {
            return count < minimum || (!unlimited && count > maximum) ? nullptr : position;
        };

        if (minimum == 0 && followerMatches(at)) {
            return at;
        }
        // Each round begins in a state of its own, remembered once memory is on; without a
        // limit, every count from the minimum on leads to the same outcome.
        const std::size_t firstVisit = pending_.size();
        int count = 0;
        const char* result = nullptr;
        for (;;) {
            if (remembering_) {
                const MemoKey key{index, unlimited ? std::min(count, minimum) : count, offset(at)};
                if (recall(key, result)) {
                    break;
                }
                pending_.push_back(Visit{key, log_.size()});
            }
            if (!unlimited && count >= maximum) {
                result = outcome(count, at);
                break;
            }
            const char* const next = matchNode(n.first, at, after);
            if (next == nullptr) {
                result = outcome(count, at);
                break;
            }
            if (next == at) {
                // Matched nothing: every further round would do the same.
                result = outcome(std::max(count + 1, minimum), at);
                break;
            }
            ++count;
            at = next;
            if (count >= minimum && followerMatches(at)) {
                result = at;
                break;
            }
        }
        remember(firstVisit, result);
        return result;
    }

    template <typename Match>
    const char* remembered(const MemoKey& key, Match match) {
        if (!remembering_) {
            return match();
        }
        if (const char* result = nullptr; recall(key, result)) {
            return result;
        }
        const std::size_t firstVisit = pending_.size();
        pending_.push_back(Visit{key, log_.size()});
        const char* const result = match();
        remember(firstVisit, result);
        return result;
    }

    void writeCapture(int group, ReGroup value) {
        captures_[std::size_t(group)] = value;
        if (!pending_.empty()) {
            log_.push_back(CaptureWrite{group, value});
        }
    }

    // The outcome of an earlier visit, its captures written again; false when there was none.
    bool recall(const MemoKey& key, const char*& result) {
        RegexMemo::Outcome known;
        if (!memo_.find(key, known)) {
            return false;
        }
        for (const CaptureWrite& write : known.writes) {
            writeCapture(write.group, write.value);
        }
        result = known.result;
        return true;
    }

    // Keeps the outcome of the visits pending from firstVisit on, which all end in result:
    // the later visits began inside (or after) the earlier ones, so each one's captures are
    // the last writes of each group from its mark on. The log then holds just those of the
    // first visit, for whatever encloses it.
    void remember(std::size_t firstVisit, const char* result) {
        if (pending_.size() == firstVisit) {
            return;
        }
        ++stamp_;
        net_.clear();
        std::size_t segmentEnd = log_.size();
        for (std::size_t v = pending_.size(); v-- > firstVisit;) {
            const Visit& visit = pending_[v];
            for (std::size_t i = segmentEnd; i-- > visit.mark;) {
                const CaptureWrite& write = log_[i];
                if (seen_[std::size_t(write.group)] != stamp_) {
                    seen_[std::size_t(write.group)] = stamp_;
                    net_.push_back(write);
                }
            }
            segmentEnd = visit.mark;
            memo_.insert(visit.key, result, net_);
        }
        log_.resize(segmentEnd);
        pending_.resize(firstVisit);
        if (!pending_.empty()) {
            log_.insert(log_.end(), net_.begin(), net_.end());
        }
    }

    const std::vector<ReNode>& nodes_;
    std::vector<ReGroup>& captures_;
    int root_;
    const char* begin_;
    const char* end_;

    // Memory of outcomes, switched on once matching has taken more than a linear share.
    std::size_t nodeVisits_ = 0;
    std::size_t visitBudget_;
    bool remembering_ = false;
    RegexMemo memo_;
    std::vector<Visit> pending_;      // visits begun and not yet finished, outermost first
    std::vector<CaptureWrite> log_;   // captures written since the first pending visit
    std::vector<std::uint64_t> seen_; // per group: the stamp of the last collection it joined
    std::uint64_t stamp_ = 0;
    std::vector<CaptureWrite> net_;
};

} // namespace

const char* matchAt(RePattern& pattern, const char* begin, const char* end, const char* at) {
    return Matcher(pattern, begin, end).matchAt(at);
}

const char* searchRange(RePattern& pattern, const char* begin, const char* end,
                        const char** matchStart) {
    // One matcher for every start: what it remembers holds for the whole subject.
    Matcher matcher(pattern, begin, end);
    for (const char* at = begin; at < end; ++at) {
        if (const char* matched = matcher.matchAt(at)) {
            *matchStart = at;
            return matched;
        }
    }
    return nullptr;
}

} // namespace regex
