/*
 * Turns pattern text into a program by recursive descent, one method for each level of the syntax,
 * from alternatives down to single characters. Nodes live in one vector and refer to each other by
 * index: next links the members of a sequence or class, while first and second lead to inner parts
 * or hold operands. An error at any depth is thrown and becomes a null result in compilePattern,
 * which sizes the capture array once all groups are counted.
 */
#include "support/regex/RegexCompiler.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace regex {

namespace {

// A compilation error: unwinds the whole descent at once.
struct CompileError {
    // Points to a string literal, so the text handed to the caller outlives both the exception and
    // the pattern.
    const char* text;
};

[[noreturn]] void fail(const char* text) {
    throw CompileError{text};
}

// Nine digits give at most 999999999, which fits in 32 bits, so parseNumber cannot overflow before
// it checks the value.
constexpr int kMaxDigits = 9;

bool isPrintable(char c) {
    return std::isprint(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters after a backslash that name a character class.
bool isClassLetter(char c) {
    // strchr also finds the terminating zero, so that byte has to be ruled out first.
    return c != '\0' && std::strchr("ACDPSWXacdlpsuwx", c) != nullptr;
}

// The byte that f, n, r, t and v stand for after a backslash; any other byte stands for itself.
char escapedByte(char c) {
    switch (c) {
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    default:
        return c;
    }
}

std::int32_t literalOpcode(char c) {
    // Bytes from 0x80 up become negative, for example 0xE9 gives -23. The matcher takes every
    // opcode below 256 as a literal and compares it with the subject byte as a signed char, so
    // both sides must convert alike.
    return static_cast<std::int32_t>(static_cast<signed char>(c));
}

class Parser {
public:
    Parser(const char* pattern, RePattern& program) : at_(pattern), program_(program) {
        // Patterns seldom need more nodes than bytes.
        program_.nodes.reserve(std::max<std::size_t>(std::strlen(pattern), 1));
    }

    // The root is added before its contents are known and gets its first link at the end. Text
    // left over here is a stray ")" or a quantifier with nothing to repeat, such as the second
    // star in "a**".
    void parse() {
        // Group 0 is the whole match.
        program_.root = addNode(kReCapture, -1, 0);
        program_.groupCount = 1;
        const int inner = parseAlternatives();
        if (*at_ != '\0') {
            fail("unexpected character");
        }
        program_.nodes[std::size_t(program_.root)].first = inner;
    }

private:
    int addNode(std::int32_t opcode, std::int32_t first = 0, std::int32_t second = 0) {
        program_.nodes.push_back(ReNode{opcode, first, second, -1});
        return static_cast<int>(program_.nodes.size() - 1);
    }

    // The reference holds only until the next addNode, which may move the vector; keep indices
    // across calls.
    ReNode& node(int index) { return program_.nodes[std::size_t(index)]; }

    // Appends a node to a chain given by its head and tail.
    void append(int& head, int& tail, int index) {
        if (head < 0) {
            head = index;
        } else {
            node(tail).next = index;
        }
        tail = index;
    }

    // Branches separated by "|", each an optional "^" and a sequence; several branches become
    // alternation nodes that nest to the right. The head of the resulting chain, -1 if empty.
    int parseAlternatives() {
        std::vector<int> branches;
        for (;;) {
            int head = -1;
            int tail = -1;
            // "^" is an anchor only at the start of a branch; anywhere else in a sequence
            // parseSingle reads it as a literal.
            if (*at_ == '^') {
                ++at_;
                append(head, tail, addNode(kReStartOfSubject));
            }
            const int sequence = parseSequence();
            if (sequence >= 0) {
                // tail now names the head of the sequence and not its last node, so nothing more
                // may be appended to this branch.
                append(head, tail, sequence);
            }
            branches.push_back(head);
            if (*at_ != '|') {
                break;
            }
            ++at_;
        }
        int chain = branches.back();
        // Starts from the last branch and wraps the earlier ones around it: "a|b|c" becomes alt(a,
        // alt(b, c)), which keeps the order in which they are tried. A single branch skips the
        // loop and gets no alternation node.
        for (std::size_t i = branches.size() - 1; i-- > 0;) {
            chain = addNode(kReAlternation, branches[i], chain);
        }
        return chain;
    }

    // Atoms with an optional quantifier each, up to ")", "*", "+", "|" or the end: a second
    // quantifier thus ends the sequence.
    int parseSequence() {
        int head = -1;
        int tail = -1;
        while (*at_ != '\0' && *at_ != ')' && *at_ != '*' && *at_ != '+' && *at_ != '|') {
            // A quantifier wraps the atom in a repeat node, and it is that node which joins the
            // chain.
            const int atom = parseQuantifier(parseAtom());
            append(head, tail, atom);
        }
        return head;
    }

    int parseAtom() {
        switch (*at_) {
        case '$':
            ++at_;
            return addNode(kReEndOfSubject);
        case '(':
            return parseGroup();
        case '.':
            ++at_;
            return addNode(kReAny);
        case '[':
            return parseClass();
        default:
            return parseSingle(false);
        }
    }

    // Handles "(...)" and "(?:...)". The number is taken before the contents are parsed, so in
    // "((a)b)" the outer group is 1 and the inner one 2, although the inner node is added first.
    int parseGroup() {
        ++at_;
        bool capturing = true;
        if (*at_ == '?') {
            ++at_;
            if (*at_ != ':') {
                fail("expected paren");
            }
            ++at_;
            capturing = false;
        }
        // Groups are numbered in the order of their opening parentheses.
        const int number = capturing ? program_.groupCount++ : 0;
        const int inner = parseAlternatives();
        if (*at_ != ')') {
            fail("expected paren");
        }
        ++at_;
        return capturing ? addNode(kReCapture, inner, number) : addNode(kReGroup, inner);
    }

    // One character: itself when printable, or an escape.
    int parseSingle(bool inClass) {
        const char c = *at_;
        if (c == '\\') {
            const char escaped = at_[1];
            if (escaped == '\0') {
                fail("letter expected");
            }
            at_ += 2;
            if (isClassLetter(escaped)) {
                return addNode(kReNamedClass, escaped);
            }
            // Inside a class these two are no boundary and fall through to plain letters, so
            // "[\b]" matches the letter b.
            if (!inClass && (escaped == 'b' || escaped == 'B')) {
                return addNode(kReSpaceBoundary, escaped);
            }
            return addNode(literalOpcode(escapedByte(escaped)));
        }
        if (c == '\0' || !isPrintable(c)) {
            fail("letter expected");
        }
        ++at_;
        return addNode(literalOpcode(c));
    }

    // The high end of a range: a printable byte or an escaped one.
    unsigned char parseRangeEnd() {
        char c = *at_;
        if (c == '\\') {
            if (at_[1] == '\0') {
                fail("letter expected");
            }
            c = escapedByte(at_[1]);
            at_ += 2;
            return static_cast<unsigned char>(c);
        }
        if (c == '\0' || !isPrintable(c)) {
            fail("letter expected");
        }
        ++at_;
        return static_cast<unsigned char>(c);
    }

    int parseClass() {
        ++at_;
        bool negated = false;
        if (*at_ == '^') {
            negated = true;
            ++at_;
        }
        // A "]" straight after "[" or "[^" is an error, so a literal one must be written "\]".
        if (*at_ == ']') {
            fail("empty class");
        }
        int head = -1;
        int tail = -1;
        while (*at_ != '\0' && *at_ != ']') {
            const int item = parseSingle(true);
            // A "-" makes a range only after an item; as the first item, as in "[-a]", it is a
            // literal.
            if (*at_ == '-') {
                if (at_[1] == ']') {
                    fail("unfinished range");
                }
                if (node(item).opcode == kReNamedClass) {
                    fail("cannot use character classes in ranges");
                }
                ++at_;
                // The opcode is a signed value, so it is turned back into a byte: -23 becomes 233
                // again, and bounds compare in the same unsigned order the matcher uses.
                const auto low = static_cast<unsigned char>(node(item).opcode);
                const unsigned char high = parseRangeEnd();
                if (low > high) {
                    fail("invalid range");
                }
                // The low end's node is overwritten in place before it joins the chain: "[a-c]"
                // leaves one range node with 97 and 99.
                node(item) = ReNode{kReRange, low, high, -1};
            }
            append(head, tail, item);
        }
        if (*at_ != ']') {
            fail("expected paren");
        }
        ++at_;
        return addNode(negated ? kReNegatedClass : kReClass, head);
    }

    // Up to nine digits; a bound must leave 65535 free to mean "no limit".
    std::int32_t parseNumber() {
        if (!isDigit(*at_)) {
            fail("number expected");
        }
        std::int32_t value = 0;
        int digits = 0;
        while (isDigit(*at_)) {
            if (++digits > kMaxDigits) {
                fail("overflow in numeric constant");
            }
            value = value * 10 + (*at_ - '0');
            ++at_;
        }
        // The largest bound accepted is therefore 65534.
        if (value >= kReNoLimit) {
            fail("overflow in numeric constant");
        }
        return value;
    }

    // Wraps the atom in a repeat node, or returns it unchanged when no quantifier follows. "{3}"
    // gives the bounds 3 and 3, "{2,}" gives 2 and no limit, and "{2,5}" gives 2 and 5.
    int parseQuantifier(int atom) {
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        switch (*at_) {
        case '*':
            ++at_;
            minimum = 0;
            maximum = kReNoLimit;
            break;
        case '+':
            ++at_;
            minimum = 1;
            maximum = kReNoLimit;
            break;
        case '?':
            ++at_;
            minimum = 0;
            maximum = 1;
            break;
        case '{':
            ++at_;
            minimum = parseNumber();
            if (*at_ == '}') {
                maximum = minimum;
            } else if (*at_ == ',') {
                ++at_;
                // The -1 is never packed: it is chosen when neither "}" nor a digit follows the
                // comma, and then the check below fails.
                maximum = *at_ == '}' ? kReNoLimit : (isDigit(*at_) ? parseNumber() : -1);
                if (*at_ != '}') {
                    fail("expected paren");
                }
            } else {
                fail(", or } expected");
            }
            ++at_;
            break;
        default:
            return atom;
        }
        return addNode(kReRepeat, atom, packRepeatBounds(minimum, maximum));
    }

    const char* at_;
    RePattern& program_;
};

} // namespace

// The caller's error pointer is written only on failure. A program left half built by an error is
// freed as the unique_ptr goes out of scope.
std::unique_ptr<RePattern> compilePattern(const char* pattern, const char** error) {
    if (pattern == nullptr) {
        if (error != nullptr) {
            *error = "unexpected character";
        }
        return nullptr;
    }
    auto program = std::make_unique<RePattern>();
    try {
        Parser(pattern, *program).parse();
    } catch (const CompileError& failure) {
        if (error != nullptr) {
            *error = failure.text;
        }
        return nullptr;
    }
    // Captures are indexed by group number, so there must be one for each, group 0 included:
    // "(a)(?:b)(c)" gets three.
    program->captures.assign(std::size_t(program->groupCount), ReGroup{});
    return program;
}

} // namespace regex
