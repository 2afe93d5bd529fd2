/*
 * Cleans CSS text by building it anew instead of editing it: the text becomes tokens, ValueParser
 * folds the tokens into a tree of Values, check functions accept or refuse parts of that tree, and
 * write turns what passed back into text. Style attributes enter at cleanDeclarations; style
 * sheets go through SheetCleaner, which walks the rules and hands each accepted style rule's block
 * to the same cleanDeclarations. The property's Kind chooses which check its value gets. A
 * StyleBudget passed by reference counts kept rules and declarations, so calls given the same
 * budget share it. Spans view the Value vectors, which must outlive them.
 */
#include "support/html/PeerStyle.h"

#include "support/html/CSSTokenizer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>

namespace html {

namespace {

// ---- component values ----

// A token, or a block ("(", "[", "{") or function with what it holds.
struct Value {
    // For a block this is its opening token; for a function it carries the name, without the
    // bracket.
    CSSToken token;
    // What stands between the opener and its closer, in order; the closer itself is not stored. A
    // plain token has none, and neither does a block cut for depth.
    std::vector<Value> children;
    // True for the three bracket kinds, false for a function: tests for "not a block" therefore
    // let functions by, and code that wants to refuse them must look at the token type.
    bool isBlock = false;
    // Nested deeper than the parser follows: never kept.
    bool tooDeep = false;
};

// Depth counts from 0, so sixteen levels are built and a seventeenth is skipped over. This bounds
// the recursion of parseOne, and with it that of the checks and the writer, which walk the same
// tree.
constexpr std::size_t kMaxBlockNesting = 16;

// Expects a type that opens accepts. A function closes like a round bracket, and the default
// stands for the curly one, so another type passed here would quietly get a curly closer.
CSSTokenType closerOf(CSSTokenType open) {
    switch (open) {
    case CSSTokenType::OpenParen:
    case CSSTokenType::Function:
        return CSSTokenType::CloseParen;
    case CSSTokenType::OpenSquare:
        return CSSTokenType::CloseSquare;
    default:
        return CSSTokenType::CloseCurly;
    }
}

// A function token counts as an opener because the tokenizer has already taken its "(" along with
// the name; its closer still has to be matched.
bool opens(CSSTokenType type) {
    return type == CSSTokenType::OpenParen || type == CSSTokenType::OpenSquare ||
           type == CSSTokenType::OpenCurly || type == CSSTokenType::Function;
}

// Turns the flat token list into a tree in one forward pass. It holds a reference to the tokens,
// so they must outlive the parser; pos_ moves on by at least one token with each parseOne, which
// is why the loops end.
class ValueParser {
public:
    explicit ValueParser(const std::vector<CSSToken>& tokens) : tokens_(tokens) {}

    // A closer with no opener does not stop the parse: it comes out as a plain Value at the top
    // level, where the later checks refuse its type.
    std::vector<Value> parseAll() {
        std::vector<Value> out;
        while (pos_ < tokens_.size()) {
            out.push_back(parseOne(0));
        }
        return out;
    }

private:
    // Needs pos_ to be inside the tokens; both callers test that first. A closer of the wrong kind
    // becomes a child instead of ending the block: "(a]b)" is one round block holding a, "]" and
    // b. Input that runs out closes whatever is still open, as CSS prescribes.
    Value parseOne(std::size_t depth) {
        Value value;
        value.token = tokens_[pos_++];
        if (!opens(value.token.type)) {
            return value;
        }
        value.isBlock = value.token.type != CSSTokenType::Function;
        const CSSTokenType closer = closerOf(value.token.type);
        // The block stays in the tree as a marked, empty Value, so a check can see that something
        // was there and refuse what surrounds it. Its tokens must still be consumed, or its
        // contents would be read as part of the parent.
        if (depth >= kMaxBlockNesting) {
            value.tooDeep = true;
            skipTo(closer);
            return value;
        }
        while (pos_ < tokens_.size()) {
            if (tokens_[pos_].type == closer) {
                ++pos_;
                return value;
            }
            value.children.push_back(parseOne(depth + 1));
        }
        return value;
    }

    // Past the closer that matches, counting the blocks on the way, without building them.
    void skipTo(CSSTokenType closer) {
        // A stack of awaited closers, held on the heap, so that deep nesting here costs memory in
        // proportion to the input and no call depth. A closer that is not the awaited one is
        // passed over, matching parseOne: in "([)])" the first ")" is ignored, "]" ends the square
        // block and the next ")" the round one.
        std::vector<CSSTokenType> closers{closer};
        while (pos_ < tokens_.size() && !closers.empty()) {
            const CSSTokenType type = tokens_[pos_++].type;
            if (type == closers.back()) {
                closers.pop_back();
            } else if (opens(type)) {
                closers.push_back(closerOf(type));
            }
        }
    }

    const std::vector<CSSToken>& tokens_;
    std::size_t pos_ = 0;
};

using Values = std::span<const Value>;

// Bracket blocks never match, whatever type is asked for, since their token is just the opener. A
// function does match CSSTokenType::Function, with its arguments in children.
bool isToken(const Value& v, CSSTokenType type) {
    return !v.isBlock && v.token.type == type;
}
bool isWhitespace(const Value& v) {
    return isToken(v, CSSTokenType::Whitespace);
}
bool isDelim(const Value& v, char32_t c) {
    return isToken(v, CSSTokenType::Delim) && v.token.delim == c;
}

// Narrows the view and copies nothing; a span of blanks alone comes back empty.
Values trimmed(Values values) {
    while (!values.empty() && isWhitespace(values.front())) {
        values = values.subspan(1);
    }
    while (!values.empty() && isWhitespace(values.back())) {
        values = values.first(values.size() - 1);
    }
    return values;
}

// The values split at top-level commas.
std::vector<Values> splitAtCommas(Values values) {
    // There is one part more than there are commas, so empty input gives one empty part and "a,"
    // gives a part for a and an empty one. Callers must cope with empty parts. Commas inside
    // functions or blocks are children and do not split.
    std::vector<Values> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (isToken(values[i], CSSTokenType::Comma)) {
            parts.push_back(values.subspan(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(values.subspan(start));
    return parts;
}

// ---- writing ----

// Whether two tokens written side by side would be read as other tokens, so that a comment
// must stand between them.
bool needsSeparator(const Value& a, const Value& b) {
    // A block ends in its own closing bracket, which joins with nothing after it. A function ends
    // in ")" and reaches the same answer through the default below.
    if (a.isBlock) {
        return false;
    }
    const CSSTokenType ta = a.token.type;
    // Any block is filed under OpenParen here so that it matches none of the name or number tests;
    // bParen then tells a real round bracket from a square or curly one.
    const CSSTokenType tb = b.isBlock ? CSSTokenType::OpenParen : b.token.type;
    const bool bParen = b.isBlock && b.token.type == CSSTokenType::OpenParen;
    const bool bDash = tb == CSSTokenType::Delim && b.token.delim == U'-';
    const bool bNameLike =
        tb == CSSTokenType::Ident || tb == CSSTokenType::Function || tb == CSSTokenType::Url;
    const bool bNumeric = tb == CSSTokenType::Number || tb == CSSTokenType::Percentage ||
                          tb == CSSTokenType::Dimension;
    switch (ta) {
    case CSSTokenType::Ident:
        // A name directly before "(" would be read as a function: "and" next to "(min-width: 1px)"
        // must not come out as "and(". Names, digits and "-" would simply lengthen the name.
        return bNameLike || bDash || bNumeric || bParen;
    case CSSTokenType::AtKeyword:
    case CSSTokenType::Hash:
    case CSSTokenType::Dimension:
        // A signed number after a unit is read apart ("2n+1"); others would join the unit.
        return bNameLike || bDash ||
               (bNumeric && !(tb == CSSTokenType::Number && b.token.explicitPlus));
    case CSSTokenType::Number:
        // A number followed by a name would become a dimension, by digits a longer number, and by
        // "%" a percentage.
        return bNameLike || bNumeric || (tb == CSSTokenType::Delim && b.token.delim == U'%');
    case CSSTokenType::Delim: {
        const char32_t d = a.token.delim;
        // These begin longer tokens: "#" and a name make a hash, "@" and a name an at-keyword, "-"
        // and a digit a negative number.
        if (d == U'#' || d == U'-' || d == U'@') {
            return bNameLike || bDash || bNumeric;
        }
        // ".5" and "+5" are single numbers, so a delimiter standing before a separate number has
        // to be held apart from it.
        if (d == U'.' || d == U'+') {
            return bNumeric;
        }
        // "/" and "*" side by side would open a comment and swallow what follows.
        if (d == U'/') {
            return tb == CSSTokenType::Delim && b.token.delim == U'*';
        }
        return false;
    }
    default:
        return false;
    }
}

// The written plus sign is part of the meaning in places such as "2n+1": needsSeparator lets the
// number stand right after the unit because this sign is put back.
void writeNumber(std::string& out, const CSSToken& token) {
    if (token.explicitPlus && token.number >= 0) {
        out.push_back('+');
    }
    appendCSSNumber(out, token.number, token.isInteger);
}

// Declared ahead because writeOne and write call each other for the contents of blocks and
// functions.
void write(std::string& out, Values values);

// Writes one Value with its children from the token's parts, not from the input text, so comments
// and the spelling of the original are gone.
void writeOne(std::string& out, const Value& v) {
    const CSSToken& t = v.token;
    if (v.isBlock) {
        out += t.type == CSSTokenType::OpenParen    ? "("
               : t.type == CSSTokenType::OpenSquare ? "["
                                                    : "{";
        write(out, v.children);
        out += t.type == CSSTokenType::OpenParen    ? ")"
               : t.type == CSSTokenType::OpenSquare ? "]"
                                                    : "}";
        return;
    }
    switch (t.type) {
    case CSSTokenType::Ident:
        appendCSSIdentifier(out, t.value);
        break;
    case CSSTokenType::Function:
        appendCSSIdentifier(out, t.value);
        out.push_back('(');
        write(out, v.children);
        out.push_back(')');
        break;
    case CSSTokenType::Hash:
        out.push_back('#');
        appendCSSName(out, t.value);
        break;
    case CSSTokenType::String:
        appendCSSString(out, t.value);
        break;
    // A bare address is written in quotes. Read again, it arrives as a function named url that
    // holds one string, the form checkFunction accepts alongside the bare one.
    case CSSTokenType::Url:
        out += "url(";
        appendCSSString(out, t.value);
        out.push_back(')');
        break;
    case CSSTokenType::Number:
        writeNumber(out, t);
        break;
    case CSSTokenType::Percentage:
        writeNumber(out, t);
        out.push_back('%');
        break;
    case CSSTokenType::Dimension:
        writeNumber(out, t);
        appendCSSIdentifier(out, t.value);
        break;
    case CSSTokenType::Whitespace:
        out.push_back(' ');
        break;
    case CSSTokenType::Colon:
        out.push_back(':');
        break;
    case CSSTokenType::Comma:
        out.push_back(',');
        break;
    case CSSTokenType::Delim:
        // Only delimiters the checks let through reach here; none of them is "<" or "\".
        appendUTF8(out, std::u32string_view(&t.delim, 1));
        break;
    // A type without a case writes nothing. checkValues, checkSelector and checkPrelude refuse
    // such types beforehand, so a part that passed them loses nothing here.
    default:
        break;
    }
}

// Runs of blanks become one space and leading ones vanish, while a single trailing space stays, so
// callers trim first where that matters. A blank also becomes the previous value, and
// needsSeparator asks for no comment after it.
void write(std::string& out, Values values) {
    const Value* previous = nullptr;
    for (const Value& v : values) {
        if (isWhitespace(v)) {
            if (previous != nullptr && !isWhitespace(*previous)) {
                out.push_back(' ');
            }
            previous = &v;
            continue;
        }
        if (previous != nullptr && needsSeparator(*previous, v)) {
            out += "/**/";
        }
        writeOne(out, v);
        previous = &v;
    }
}

// ---- values ----

enum class Kind : unsigned char {
    Plain,      // keywords, colours, bounded lengths
    Picture,    // also pictures and gradients
    Font,       // the font shorthand: a size as below, a weight, a line height after "/"
    FontSize,   // lengths that cannot grow from an element to the one inside it
    LineHeight, // lengths and plain factors of a bounded size
    BoxShadow,  // at most two shadows of bounded offset and blur
    TextShadow, // the same, smaller
    Transform,  // 2-D moves, turns, scales and skews within bounds
    Content,    // strings and keywords only
    Position,   // no "fixed"
    Keywords,   // keywords only
};

// Built once, on the first call, and shared from then on; C++ makes that first initialisation of a
// local static thread-safe, and nothing changes the table later. A property missing here, such as
// "filter" or "animation", is dropped whatever its value. Adding a name means choosing the Kind
// whose checks fit what the property can cost or load.
const std::unordered_map<std::string, Kind>& allowedProperties() {
    static const std::unordered_map<std::string, Kind> table = [] {
        std::unordered_map<std::string, Kind> t;
        for (const char* name : {"color",
                                 "background-color",
                                 "background-position",
                                 "background-position-x",
                                 "background-position-y",
                                 "background-size",
                                 "background-repeat",
                                 "background-clip",
                                 "background-origin",
                                 "border",
                                 "border-top",
                                 "border-right",
                                 "border-bottom",
                                 "border-left",
                                 "border-width",
                                 "border-style",
                                 "border-color",
                                 "border-top-width",
                                 "border-right-width",
                                 "border-bottom-width",
                                 "border-left-width",
                                 "border-top-style",
                                 "border-right-style",
                                 "border-bottom-style",
                                 "border-left-style",
                                 "border-top-color",
                                 "border-right-color",
                                 "border-bottom-color",
                                 "border-left-color",
                                 "border-radius",
                                 "border-top-left-radius",
                                 "border-top-right-radius",
                                 "border-bottom-right-radius",
                                 "border-bottom-left-radius",
                                 "border-collapse",
                                 "border-spacing",
                                 "outline",
                                 "outline-width",
                                 "outline-style",
                                 "outline-color",
                                 "outline-offset",
                                 "margin",
                                 "margin-top",
                                 "margin-right",
                                 "margin-bottom",
                                 "margin-left",
                                 "padding",
                                 "padding-top",
                                 "padding-right",
                                 "padding-bottom",
                                 "padding-left",
                                 "width",
                                 "height",
                                 "min-width",
                                 "min-height",
                                 "max-width",
                                 "max-height",
                                 "box-sizing",
                                 "display",
                                 "top",
                                 "right",
                                 "bottom",
                                 "left",
                                 "z-index",
                                 "float",
                                 "clear",
                                 "overflow",
                                 "overflow-x",
                                 "overflow-y",
                                 "visibility",
                                 "opacity",
                                 "vertical-align",
                                 "font-family",
                                 "font-style",
                                 "font-weight",
                                 "font-variant",
                                 "letter-spacing",
                                 "word-spacing",
                                 "text-align",
                                 "text-decoration",
                                 "text-decoration-line",
                                 "text-decoration-color",
                                 "text-decoration-style",
                                 "text-transform",
                                 "text-indent",
                                 "text-overflow",
                                 "white-space",
                                 "word-break",
                                 "word-wrap",
                                 "overflow-wrap",
                                 "direction",
                                 "list-style-type",
                                 "list-style-position",
                                 "table-layout",
                                 "caption-side",
                                 "empty-cells",
                                 "flex",
                                 "flex-direction",
                                 "flex-wrap",
                                 "flex-flow",
                                 "flex-grow",
                                 "flex-shrink",
                                 "flex-basis",
                                 "justify-content",
                                 "align-items",
                                 "align-self",
                                 "align-content",
                                 "order",
                                 "gap",
                                 "row-gap",
                                 "column-gap",
                                 "grid-template-columns",
                                 "grid-template-rows",
                                 "grid-column",
                                 "grid-row",
                                 "grid-area",
                                 "grid-auto-flow",
                                 "transform-origin"}) {
            t.emplace(name, Kind::Plain);
        }
        // The properties whose values may name a picture to load. Each address in them must pass
        // isAllowedPictureURL, while the Plain properties accept no url at all.
        for (const char* name :
             {"background", "background-image", "list-style", "list-style-image"}) {
            t.emplace(name, Kind::Picture);
        }
        t.emplace("font", Kind::Font);
        t.emplace("font-size", Kind::FontSize);
        t.emplace("line-height", Kind::LineHeight);
        t.emplace("box-shadow", Kind::BoxShadow);
        t.emplace("text-shadow", Kind::TextShadow);
        t.emplace("transform", Kind::Transform);
        t.emplace("content", Kind::Content);
        t.emplace("position", Kind::Position);
        t.emplace("cursor", Kind::Keywords);
        return t;
    }();
    return table;
}

// Largest sizes: a length in absolute units (as CSS pixels), in font-relative units, in
// viewport units, a percentage, and a plain number.
constexpr double kMaxPixels = 4096;
constexpr double kMaxFontRelative = 64;
constexpr double kMaxViewport = 400;
constexpr double kMaxPercentage = 1000;
constexpr double kMaxNumber = 10000;
// Font sizes: an absolute size, and a viewport one. A size relative to the font around it is
// at most that font's size, so that sizes cannot compound through nested elements.
constexpr double kMaxFontPixels = 128;
// Counted in the units isFontRelative lists, except "lh", which numericWithinBounds refuses for
// fonts. With the bound at 1, "1em" nested in "1em" stays the same size, whereas "1.1em" thirty
// deep would be over 17 times as large.
constexpr double kMaxFontFontRelative = 1;
constexpr double kMaxFontPercentage = 100;
constexpr double kMaxFontViewport = 20;
constexpr double kMaxFontWeight = 1000;
// Line heights, as a factor of the element's own font size, or in pixels.
constexpr double kMaxLineHeightFactor = 4;
constexpr double kMaxLineHeightPixels = 512;
// Shadows: how many, and their offsets, blur and spread in pixels.
constexpr std::size_t kMaxShadows = 2;
constexpr double kMaxShadowOffset = 64;
constexpr double kMaxBoxShadowBlur = 16;
constexpr double kMaxTextShadowBlur = 8;
constexpr double kMaxShadowSpread = 16;
// Transforms: how many functions, how far a move, how large a scale.
constexpr std::size_t kMaxTransforms = 4;
// For moves given in pixels; checkTransform bounds a move given as a percentage separately, at
// 100.
constexpr double kMaxTranslate = 512;
constexpr double kMaxScale = 2;

// The size of a length in CSS pixels for absolute units; none for other units.
std::optional<double> absolutePixels(const std::string& unit, double n) {
    // The unit must already be in lower case. The factors follow CSS, where an inch is 96 pixels:
    // "3pt" gives 4 and "1pc" gives 16.
    static const std::unordered_map<std::string, double> factors{
        {"px", 1},         {"pt", 4.0 / 3},   {"pc", 16},       {"in", 96},
        {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"q", 96 / 101.6}};
    const auto found = factors.find(unit);
    if (found == factors.end()) {
        return std::nullopt;
    }
    return n * found->second;
}

// The general list for numericWithinBounds. Line heights do not use it and name the units they
// take themselves.
bool isFontRelative(const std::string& unit) {
    return unit == "em" || unit == "rem" || unit == "ex" || unit == "ch" || unit == "lh";
}
// Newer viewport units, such as "svh", are not listed and so end in the refusal at the close of
// numericWithinBounds.
bool isViewport(const std::string& unit) {
    return unit == "vw" || unit == "vh" || unit == "vmin" || unit == "vmax";
}
bool isAngle(const std::string& unit) {
    return unit == "deg" || unit == "rad" || unit == "grad" || unit == "turn";
}

// Whether a number, percentage or dimension is within the bounds of its kind. The font
// shorthand's sizes are checked as font sizes, and its plain numbers as weights.
bool numericWithinBounds(const CSSToken& t, Kind kind) {
    // Sizes are judged by magnitude, so "-5000px" is refused just as "5000px" is. A number too
    // large to represent is refused before any comparison.
    const double n = std::fabs(t.number);
    if (!std::isfinite(n)) {
        return false;
    }
    // Line heights have their own scale and return from this branch in each case. The factor bound
    // of 4 and the percentage bound of 400 say the same thing; "rem" and "lh" are not among the
    // units taken, so they fail at the last return.
    if (kind == Kind::LineHeight) {
        if (t.type == CSSTokenType::Number) {
            return n <= kMaxLineHeightFactor;
        }
        if (t.type == CSSTokenType::Percentage) {
            return n <= kMaxLineHeightFactor * 100;
        }
        const std::string unit = asciiLower(t.value);
        if (const auto px = absolutePixels(unit, n)) {
            return *px <= kMaxLineHeightPixels;
        }
        if (unit == "em" || unit == "ex" || unit == "ch") {
            return n <= kMaxLineHeightFactor;
        }
        return isViewport(unit) && n <= kMaxFontViewport;
    }
    const bool font = kind == Kind::Font || kind == Kind::FontSize;
    // A font size without a unit can only be 0. In the font shorthand a plain number is a weight,
    // hence "font: 700 12px serif" passes; elsewhere the general bound of 10000 holds.
    if (t.type == CSSTokenType::Number) {
        if (kind == Kind::FontSize) {
            return n == 0;
        }
        return n <= (kind == Kind::Font ? kMaxFontWeight : kMaxNumber);
    }
    if (t.type == CSSTokenType::Percentage) {
        return n <= (font ? kMaxFontPercentage : kMaxPercentage);
    }
    const std::string unit = asciiLower(t.value);
    // Units are converted before comparing, so one bound covers them all: "90pt" is 120 pixels and
    // passes as a font size, "100pt" is about 133 and does not, though it is fine as a width.
    if (const auto px = absolutePixels(unit, n)) {
        return *px <= (font ? kMaxFontPixels : kMaxPixels);
    }
    if (isFontRelative(unit)) {
        // A font size in line heights would grow with the line height around it.
        if (font && unit == "lh") {
            return false;
        }
        return n <= (font ? kMaxFontFontRelative : kMaxFontRelative);
    }
    if (isViewport(unit)) {
        return n <= (font ? kMaxFontViewport : kMaxViewport);
    }
    if (isAngle(unit)) {
        return n <= 100000;
    }
    if (unit == "fr") {
        return n <= 1000;
    }
    // An unknown unit is refused, not passed on, because its size cannot be judged here.
    return false;
}

// Three or six digits give a colour, four or eight a colour with opacity. Other lengths are
// refused even when the characters are hex digits.
bool isHexColour(const CSSToken& t) {
    const std::size_t size = t.value.size();
    if (size != 3 && size != 4 && size != 6 && size != 8) {
        return false;
    }
    return std::all_of(t.value.begin(), t.value.end(), [](char32_t c) {
        return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
    });
}

// What a check needs besides the value. It is made for one declaration and holds a reference to
// the places, so it must not outlive them; checkFunction makes a second one with another Kind for
// a gradient's arguments.
struct ValueCheck {
    const PeerContentPlaces& places;
    Kind kind;
};

bool checkValues(Values values, const ValueCheck& check, std::size_t depth);

// Arguments must be flat: a nested function falls to the default and is refused, so "rgb(var(--x),
// 0, 0)" does not pass. Numbers are held to the Plain bounds whatever the property's Kind, and "/"
// is let through for the form "rgb(255 0 0 / 50%)".
bool checkColourFunction(const Value& v, const ValueCheck& check) {
    for (const Value& arg : v.children) {
        if (arg.isBlock) {
            return false;
        }
        switch (arg.token.type) {
        case CSSTokenType::Whitespace:
        case CSSTokenType::Comma:
            break;
        case CSSTokenType::Number:
        case CSSTokenType::Percentage:
        case CSSTokenType::Dimension:
            if (!numericWithinBounds(arg.token, Kind::Plain)) {
                return false;
            }
            break;
        case CSSTokenType::Ident:
            break;
        case CSSTokenType::Delim:
            if (arg.token.delim != U'/') {
                return false;
            }
            break;
        default:
            return false;
        }
    }
    (void)check;
    return true;
}

// An allow-list for functions inside values: a name not matched here refuses the whole
// declaration. That takes in "calc" and "var", whose results cannot be compared with the bounds
// because they are known only when the style is applied.
bool checkFunction(const Value& v, const ValueCheck& check, std::size_t depth) {
    const std::string name = asciiLower(v.token.value);
    if (name == "rgb" || name == "rgba" || name == "hsl" || name == "hsla") {
        return checkColourFunction(v, check);
    }
    if (check.kind == Kind::Picture && (name == "linear-gradient" || name == "radial-gradient")) {
        // The arguments are checked as Plain, not Picture, so neither a url nor another gradient
        // can stand inside a gradient; colours, angles and stops still pass.
        return depth < 2 &&
               checkValues(v.children, ValueCheck{check.places, Kind::Plain}, depth + 1);
    }
    // The quoted form of an address. The tokenizer gives the bare form as a Url token, which
    // checkValues handles; both end in isAllowedPictureURL. Exactly one string is accepted, so
    // anything extra after the address refuses it.
    if (check.kind == Kind::Picture && name == "url") {
        const Values args = trimmed(v.children);
        if (args.size() != 1 || !isToken(args[0], CSSTokenType::String)) {
            return false;
        }
        std::string url;
        appendUTF8(url, args[0].token.value);
        return isAllowedPictureURL(url, check.places);
    }
    return false;
}

// One refused Value refuses the whole declaration; nothing is cut out of the middle of a value. An
// empty span passes, so cleanDeclarations drops empty values before calling.
bool checkValues(Values values, const ValueCheck& check, std::size_t depth) {
    // In the font shorthand, what follows "/" is the line height.
    bool lineHeightNext = false;
    for (const Value& v : values) {
        // The depth test is needed beside the block test, since a function cut for depth is not a
        // block and would look like one without arguments.
        if (v.isBlock || v.tooDeep) {
            return false;
        }
        const CSSToken& t = v.token;
        // Blanks after the slash leave the flag standing; the first other token uses it up. In
        // "bold 12px / 1.5 serif" the 1.5 is held to the line height factor of 4, and "serif" is
        // ordinary again. Without this, a line height of 900 would pass as a font weight.
        const bool lineHeight = lineHeightNext && t.type != CSSTokenType::Whitespace;
        if (lineHeight) {
            lineHeightNext = false;
        }
        switch (t.type) {
        case CSSTokenType::Whitespace:
        case CSSTokenType::Comma:
            break;
        case CSSTokenType::Ident: {
            const std::string word = asciiLower(t.value);
            // Custom properties and the keywords that pull values from elsewhere.
            if (word.starts_with("--") || word == "expression") {
                return false;
            }
            // A size relative to the one around it, that grows with every element nested.
            if ((check.kind == Kind::Font || check.kind == Kind::FontSize) && word == "larger") {
                return false;
            }
            if (check.kind == Kind::Position && word == "fixed") {
                return false;
            }
            break;
        }
        case CSSTokenType::String:
            // Font names, list markers and generated text come as strings. For pictures, a bare
            // string is refused: an address has to come in a url, where it is checked.
            if (check.kind != Kind::Content && check.kind != Kind::Font &&
                check.kind != Kind::FontSize && check.kind != Kind::Plain) {
                return false;
            }
            break;
        case CSSTokenType::Number:
        case CSSTokenType::Percentage:
        case CSSTokenType::Dimension:
            // The token after the slash of a font shorthand is measured as a line height, so
            // "12px/200px" passes although 200 pixels would be too much for a font size.
            if (check.kind == Kind::Content || check.kind == Kind::Keywords ||
                !numericWithinBounds(t, lineHeight ? Kind::LineHeight : check.kind)) {
                return false;
            }
            break;
        case CSSTokenType::Hash:
            if (!isHexColour(t)) {
                return false;
            }
            break;
        case CSSTokenType::Url: {
            if (check.kind != Kind::Picture) {
                return false;
            }
            std::string url;
            appendUTF8(url, t.value);
            if (!isAllowedPictureURL(url, check.places)) {
                return false;
            }
            break;
        }
        case CSSTokenType::Function:
            if (check.kind == Kind::Content || check.kind == Kind::Keywords ||
                !checkFunction(v, check, depth)) {
                return false;
            }
            break;
        case CSSTokenType::Delim:
            // The slash separates parts in values such as "1 / 3" for a grid row or "center /
            // cover" for a background. Any other delimiter refuses the declaration, including a
            // "!" that cleanDeclarations did not take off.
            if (t.delim != U'/' || check.kind == Kind::Content) {
                return false;
            }
            lineHeightNext = check.kind == Kind::Font;
            break;
        // Colons, stray closing brackets, at-keywords and the tokenizer's remaining types have no
        // place in a value.
        default:
            return false;
        }
    }
    return true;
}

// A length in pixels (a "px" dimension or a plain 0) for shadows.
std::optional<double> shadowPixels(const Value& v) {
    // No result means "not a length in pixels", not an error: checkShadows then tries the Value as
    // a colour. The sign is kept, because a negative offset is allowed and a negative blur is not.
    // Other units give no result, as the shadow bounds are in pixels.
    if (v.isBlock) {
        return std::nullopt;
    }
    const CSSToken& t = v.token;
    if (t.type == CSSTokenType::Number && t.number == 0) {
        return 0.0;
    }
    if (t.type == CSSTokenType::Dimension && asciiLower(t.value) == "px" &&
        std::isfinite(t.number)) {
        return t.number;
    }
    return std::nullopt;
}

// Each shadow's lengths are gathered in the order they appear and judged by position: offset
// across, offset down, blur, spread. "2px 2px 4px 1px red" gives 2, 2, 4, 1, which passes for a
// box and fails for text, where three lengths are the most. One bad shadow refuses the whole list.
bool checkShadows(Values values, const ValueCheck& check, bool box) {
    const Values all = trimmed(values);
    if (all.size() == 1 && isToken(all[0], CSSTokenType::Ident) &&
        asciiLower(all[0].token.value) == "none") {
        return true;
    }
    const std::vector<Values> shadows = splitAtCommas(all);
    if (shadows.size() > kMaxShadows) {
        return false;
    }
    for (const Values shadow : shadows) {
        std::vector<double> lengths;
        for (const Value& v : shadow) {
            if (isWhitespace(v)) {
                continue;
            }
            if (const auto px = shadowPixels(v)) {
                lengths.push_back(*px);
                continue;
            }
            if (box && isToken(v, CSSTokenType::Ident) && asciiLower(v.token.value) == "inset") {
                continue;
            }
            // A colour.
            if (isToken(v, CSSTokenType::Hash) ? isHexColour(v.token)
                : isToken(v, CSSTokenType::Ident)
                    ? !asciiLower(v.token.value).starts_with("--")
                    : (isToken(v, CSSTokenType::Function) && checkFunction(v, check, 0) &&
                       asciiLower(v.token.value).find("gradient") == std::string::npos)) {
                continue;
            }
            // Neither a pixel length, nor "inset" on a box, nor a colour: "2em" ends here, for
            // one.
            return false;
        }
        // Two offsets are required, so the empty part left by a trailing comma also fails here.
        if (lengths.size() < 2 || lengths.size() > (box ? 4U : 3U)) {
            return false;
        }
        if (std::fabs(lengths[0]) > kMaxShadowOffset || std::fabs(lengths[1]) > kMaxShadowOffset) {
            return false;
        }
        // Blur alone must not be negative; offsets and spread are compared by magnitude.
        if (lengths.size() > 2 &&
            (lengths[2] < 0 || lengths[2] > (box ? kMaxBoxShadowBlur : kMaxTextShadowBlur))) {
            return false;
        }
        if (lengths.size() > 3 && std::fabs(lengths[3]) > kMaxShadowSpread) {
            return false;
        }
    }
    return true;
}

// Accepts "none" or a list of up to four functions, each argument checked by the function's name,
// while the scales are multiplied up for a verdict at the end.
bool checkTransform(Values values) {
    const Values all = trimmed(values);
    if (all.size() == 1 && isToken(all[0], CSSTokenType::Ident) &&
        asciiLower(all[0].token.value) == "none") {
        return true;
    }
    std::size_t functions = 0;
    // What the scales come to along each axis: their product, not each one, is bounded.
    double scaleX = 1;
    double scaleY = 1;
    for (const Value& v : all) {
        if (isWhitespace(v)) {
            continue;
        }
        // The count goes up only when the Value is a function, so blanks between functions are
        // free and the fifth function is refused.
        if (!isToken(v, CSSTokenType::Function) || ++functions > kMaxTransforms) {
            return false;
        }
        const std::string name = asciiLower(v.token.value);
        std::vector<double> factors;
        for (const Value& arg : v.children) {
            if (isWhitespace(arg) || isToken(arg, CSSTokenType::Comma)) {
                continue;
            }
            if (arg.isBlock) {
                return false;
            }
            const CSSToken& t = arg.token;
            // Read before the token's type is known; each branch below then demands a numeric
            // type, so a word or a string among the arguments is refused there.
            const double n = std::fabs(t.number);
            if (!std::isfinite(n)) {
                return false;
            }
            if (name == "translate" || name == "translatex" || name == "translatey") {
                const bool zero = t.type == CSSTokenType::Number && n == 0;
                const bool pixels = t.type == CSSTokenType::Dimension &&
                                    asciiLower(t.value) == "px" && n <= kMaxTranslate;
                const bool percent = t.type == CSSTokenType::Percentage && n <= 100;
                if (!zero && !pixels && !percent) {
                    return false;
                }
            } else if (name == "scale" || name == "scalex" || name == "scaley") {
                if (t.type != CSSTokenType::Number || n > kMaxScale) {
                    return false;
                }
                // The magnitude is stored, so a mirroring "scale(-1)" counts as 1 and two negative
                // factors cannot hide their size.
                factors.push_back(n);
            } else if (name == "rotate" || name == "skew" || name == "skewx" || name == "skewy") {
                const bool zero = t.type == CSSTokenType::Number && n == 0;
                if (!zero && !(t.type == CSSTokenType::Dimension && isAngle(asciiLower(t.value)) &&
                               n <= 100000)) {
                    return false;
                }
            } else {
                // A matrix or a 3-D function ends here at its first argument, because its effect
                // on size is not worked out.
                return false;
            }
        }
        // Two factors make sense for "scale" alone. Moves and turns leave the list empty and pass.
        if (factors.size() > (name == "scale" ? 2U : 1U)) {
            return false;
        }
        if (!factors.empty()) {
            if (name == "scale") {
                scaleX *= factors[0];
                // A single factor scales both axes: "scale(1.5)" counts 1.5 across and 1.5 down.
                scaleY *= factors.size() > 1 ? factors[1] : factors[0];
            } else if (name == "scalex") {
                scaleX *= factors[0];
            } else {
                scaleY *= factors[0];
            }
        }
    }
    // Two times "scale(1.5)" makes 2.25 and is refused, though each is under 2; "scale(2)
    // scale(0.5)" makes 1 and passes. The count guards against a value with no function in it.
    return functions > 0 && scaleX <= kMaxScale && scaleY <= kMaxScale;
}

// The declarations of a block (or of a style attribute), checked and written again.
void cleanDeclarations(Values values, const PeerContentPlaces& places, StyleBudget& budget,
                       std::string& out) {
    std::size_t start = 0;
    // Runs one step past the end so that a last declaration without a ";" is handled too. A ";"
    // inside a function or block is a child and does not split. A piece that is refused is skipped
    // alone; its neighbours are still read.
    for (std::size_t i = 0; i <= values.size(); ++i) {
        if (i < values.size() && !isToken(values[i], CSSTokenType::Semicolon)) {
            continue;
        }
        Values declaration = trimmed(values.subspan(start, i - start));
        start = i + 1;
        // A declaration starts with a name. A rule nested in the block starts with something else
        // or holds a curly block, so the piece it belongs to is dropped here or by the checks that
        // follow.
        if (declaration.size() < 2 || !isToken(declaration[0], CSSTokenType::Ident)) {
            continue;
        }
        const std::string name = asciiLower(declaration[0].token.value);
        const auto property = allowedProperties().find(name);
        if (property == allowedProperties().end()) {
            continue;
        }
        Values rest = trimmed(declaration.subspan(1));
        if (rest.empty() || !isToken(rest[0], CSSTokenType::Colon)) {
            continue;
        }
        Values value = trimmed(rest.subspan(1));
        // "!important" is not kept: the value stands as an ordinary one.
        if (value.size() >= 2 && isToken(value.back(), CSSTokenType::Ident) &&
            asciiLower(value.back().token.value) == "important") {
            Values before = trimmed(value.first(value.size() - 1));
            if (!before.empty() && isDelim(before.back(), U'!')) {
                // Taking "red !important": the last word goes, then blanks, then the "!", then
                // blanks again, leaving "red". Trimming in between also covers "! important". If
                // no "!" stands before it, the word stays and is checked like any other.
                value = trimmed(before.first(before.size() - 1));
            }
        }
        // Also catches a value that was nothing but "!important".
        if (value.empty()) {
            continue;
        }
        const ValueCheck check{places, property->second};
        bool ok = false;
        switch (property->second) {
        case Kind::BoxShadow:
            ok = checkShadows(value, check, true);
            break;
        case Kind::TextShadow:
            ok = checkShadows(value, check, false);
            break;
        case Kind::Transform:
            ok = checkTransform(value);
            break;
        default:
            ok = checkValues(value, check, 0);
            break;
        }
        // Only declarations that passed are charged to the budget, and it is tested for zero
        // before being lowered. Once it is used up, later declarations are dropped without a sign
        // to the caller.
        if (!ok || budget.declarations == 0) {
            continue;
        }
        --budget.declarations;
        // The separator goes between declarations, not after each. styleRule hands in a body that
        // already holds "{", and a style attribute starts from empty text; neither wants a
        // separator before the first one.
        if (!out.empty() && out.back() != '{') {
            out += "; ";
        }
        // The lower-case name that was found in the table is written, so the output holds the very
        // name that was checked.
        out += name;
        out += ": ";
        write(out, value);
    }
}

// ---- rules ----

// States the user changes by pointing, clicking or typing. A rule that waits for one of them
// applies its cost only later, when nothing new has arrived in the log to tell the watchdog
// which message ran away, so peer selectors may not name them.
bool isInteractionState(const std::string& name) {
    // Bare names in lower case, without the colon; the caller lowers the word it read. Names here
    // are refused after one colon or two alike.
    static const char* const kStates[] = {
        "hover",         "active",   "focus",         "focus-within",      "focus-visible",
        "checked",       "target",   "indeterminate", "placeholder-shown", "valid",
        "invalid",       "in-range", "out-of-range",  "user-valid",        "user-invalid",
        "open",          "closed",   "default",       "autofill",          "-webkit-autofill",
        "target-within", "visited",  "link",          "any-link",          "read-write",
        "blank"};
    return std::any_of(std::begin(kStates), std::end(kStates),
                       [&](const char* state) { return name == state; });
}

// Walks a whole selector list, so one refused part loses the rule for the others as well: "p,
// a:hover" drops the rule for p too. Arguments of functions and the contents of square brackets go
// through the same check, which is how ":not(:hover)" is found.
bool checkSelector(Values values, std::size_t depth) {
    // Tells a state from a plain name. In "a:hover" the colon sets it and the word is refused; in
    // "a.hover" the dot clears it and the word is a class name. In "::before" the second colon
    // sets it again.
    bool afterColon = false;
    for (const Value& v : values) {
        if (v.tooDeep) {
            return false;
        }
        const CSSToken& t = v.token;
        if (v.isBlock) {
            // [open] follows a details element that the user opens.
            if (t.type != CSSTokenType::OpenSquare || !checkSelector(v.children, depth + 1) ||
                std::any_of(v.children.begin(), v.children.end(), [](const Value& inner) {
                    return !inner.isBlock && inner.token.type == CSSTokenType::Ident &&
                           asciiLower(inner.token.value) == "open";
                })) {
                return false;
            }
            afterColon = false;
            continue;
        }
        const bool colon = t.type == CSSTokenType::Colon;
        if (t.type == CSSTokenType::Ident && afterColon &&
            isInteractionState(asciiLower(t.value))) {
            return false;
        }
        afterColon = colon;
        switch (t.type) {
        case CSSTokenType::Ident:
        case CSSTokenType::Whitespace:
        case CSSTokenType::Colon:
        case CSSTokenType::Comma:
        case CSSTokenType::String:
        case CSSTokenType::Number:
        case CSSTokenType::Dimension:
            break;
        case CSSTokenType::Hash:
            // A hash like "#1a" is a token but not a valid id selector.
            if (!t.hashIsIdentifier) {
                return false;
            }
            break;
        case CSSTokenType::Delim:
            if (t.delim != U'.' && t.delim != U'*' && t.delim != U'>' && t.delim != U'+' &&
                t.delim != U'~' && t.delim != U'=' && t.delim != U'^' && t.delim != U'$' &&
                t.delim != U'|' && t.delim != U'-') {
                return false;
            }
            break;
        case CSSTokenType::Function: {
            const std::string name = asciiLower(t.value);
            // The functions a selector may use, by their bare names. Others refuse the rule,
            // ":has(" among them.
            static const char* const kAllowed[] = {"not",
                                                   "is",
                                                   "where",
                                                   "nth-child",
                                                   "nth-last-child",
                                                   "nth-of-type",
                                                   "nth-last-of-type",
                                                   "lang",
                                                   "dir"};
            if (std::none_of(std::begin(kAllowed), std::end(kAllowed),
                             [&](const char* n) { return name == n; }) ||
                !checkSelector(v.children, depth + 1)) {
                return false;
            }
            break;
        }
        default:
            return false;
        }
    }
    // A rule needs a selector: nothing but blanks is refused, and through the recursion so are an
    // empty ":not()" and an empty pair of square brackets.
    return !trimmed(values).empty();
}

// The condition of an @media rule, or of an @supports rule (`media` false), which may also hold
// hashes and functions.
bool checkPrelude(Values values, bool media) {
    // Round blocks are followed to their contents, as in "(min-width: 600px)"; square and curly
    // ones refuse the rule. Strings and addresses fall to the default.
    for (const Value& v : values) {
        if (v.tooDeep) {
            return false;
        }
        if (v.isBlock) {
            if (v.token.type != CSSTokenType::OpenParen || !checkPrelude(v.children, media)) {
                return false;
            }
            continue;
        }
        switch (v.token.type) {
        case CSSTokenType::Ident:
        case CSSTokenType::Whitespace:
        case CSSTokenType::Colon:
        case CSSTokenType::Comma:
        case CSSTokenType::Number:
        case CSSTokenType::Dimension:
        case CSSTokenType::Percentage:
            break;
        case CSSTokenType::Hash:
            // A media condition has no use for a hash, while "@supports (color: #fff)" tests a
            // whole declaration.
            if (media) {
                return false;
            }
            break;
        case CSSTokenType::Function:
            if (media || !checkPrelude(v.children, media)) {
                return false;
            }
            break;
        case CSSTokenType::Delim:
            // The slash serves ratios such as "16/9". Comparison signs are refused, so a condition
            // written as "(width >= 600px)" drops its rule.
            if (v.token.delim != U'/') {
                return false;
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

// Walks the rules of a sheet and appends the kept ones to the output, calling itself through
// atRule for rules inside rules. It stores references to the places, bounds and budget, which must
// outlive it.
class SheetCleaner {
public:
    SheetCleaner(const PeerContentPlaces& places, const StyleBounds& bounds, StyleBudget& budget)
        : places_(places), bounds_(bounds), budget_(budget) {}

    // Each round takes one rule: it finds where the prelude ends, then moves past the block or the
    // ";". A rule that is refused leaves no output, and reading goes on behind it.
    void rules(Values values, std::size_t nesting, std::string& out) {
        std::size_t i = 0;
        while (i < values.size()) {
            const Value& v = values[i];
            if (isWhitespace(v) || isToken(v, CSSTokenType::CDO) || isToken(v, CSSTokenType::CDC) ||
                isToken(v, CSSTokenType::Semicolon)) {
                ++i;
                continue;
            }
            // The rule's prelude runs to its block, or (for an at-rule) to a ";".
            const bool at = isToken(v, CSSTokenType::AtKeyword);
            std::size_t end = at ? i + 1 : i;
            // A ";" ends an at-rule but not a style rule, as in CSS: in "a; b {}" the prelude is
            // "a; b", and checkSelector refuses it for the ";".
            while (end < values.size() &&
                   !(values[end].isBlock && values[end].token.type == CSSTokenType::OpenCurly)) {
                if (at && isToken(values[end], CSSTokenType::Semicolon)) {
                    break;
                }
                ++end;
            }
            const bool hasBlock = end < values.size() && values[end].isBlock &&
                                  values[end].token.type == CSSTokenType::OpenCurly;
            // The at-keyword itself is left out. For "@media print {}" the keyword is at 0 and the
            // block at 4, so the prelude is the three Values from 1 on, trimmed to "print"
            // afterwards.
            const Values prelude = values.subspan(at ? i + 1 : i, end - (at ? i + 1 : i));
            const Value* block = hasBlock ? &values[end] : nullptr;
            // May come to one past the size when the input ran out without a block; the loop's
            // test covers that.
            i = end + 1;
            // At-rules that end in ";" stop here, so "@import" loads nothing.
            if (block == nullptr || block->tooDeep) {
                continue;
            }
            if (at) {
                atRule(asciiLower(v.token.value), trimmed(prelude), *block, nesting, out);
            } else {
                styleRule(trimmed(prelude), *block, out);
            }
        }
    }

private:
    void styleRule(Values selector, const Value& block, std::string& out) {
        // The budget is looked at first, which spares checking selectors once no rule can be kept.
        if (budget_.rules == 0 || !checkSelector(selector, 0)) {
            return;
        }
        std::string body;
        body.push_back('{');
        // The body is built before anything reaches the output, so a rule that turns out empty
        // leaves no trace.
        cleanDeclarations(block.children, places_, budget_, body);
        // Only the opening brace is there: no declaration was kept, whether refused or out of
        // budget. Such a rule is dropped without being charged.
        if (body.size() == 1) {
            return;
        }
        --budget_.rules;
        write(out, selector);
        out += body;
        out += "}\n";
    }

    void atRule(const std::string& name, Values prelude, const Value& block, std::size_t nesting,
                std::string& out) {
        // Nesting is not counted up for a layer. The recursion still ends, because the parser
        // builds no blocks deeper than kMaxBlockNesting.
        if (name == "layer") {
            // Its rules stand as plain ones: no name of ours or anybody's can be taken.
            rules(block.children, nesting, out);
            return;
        }
        const bool media = name == "media";
        // At-rules other than these three, such as "@font-face" and "@keyframes", go with all they
        // hold. Nesting is 0 at the top, so with a bound of 2 a condition inside a condition is
        // kept and a third level is dropped.
        if ((!media && name != "supports") || nesting >= bounds_.maxRuleNesting ||
            !checkPrelude(prelude, media)) {
            return;
        }
        std::string inner;
        rules(block.children, nesting + 1, inner);
        // A condition around nothing is not written. The rules inside have already been charged to
        // the budget by styleRule.
        if (inner.empty()) {
            return;
        }
        out += media ? "@media " : "@supports ";
        write(out, prelude);
        out += " {\n";
        out += inner;
        out += "}\n";
    }

    const PeerContentPlaces& places_;
    const StyleBounds& bounds_;
    StyleBudget& budget_;
};

// Folds ASCII letters alone, whatever the locale. The size test must come first: std::equal with
// one end given would otherwise read past a shorter b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lx = static_cast<char>((x >= 'A' && x <= 'Z') ? x - 'A' + 'a' : x);
               const auto ly = static_cast<char>((y >= 'A' && y <= 'Z') ? y - 'A' + 'a' : y);
               return lx == ly;
           });
}

} // namespace

// Blanks at the ends are ignored, then the scheme decides: "data" by picture type, the bundle
// scheme as it is, http and https by host. Whatever matches none of these is refused, relative
// addresses among them.
bool isAllowedPictureURL(std::string_view url, const PeerContentPlaces& places) {
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t' || url.front() == '\n' ||
                            url.front() == '\r' || url.front() == '\f')) {
        url.remove_prefix(1);
    }
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t' || url.back() == '\n' ||
                            url.back() == '\r' || url.back() == '\f')) {
        url.remove_suffix(1);
    }
    // Anything the address parser would drop or read in its own way is refused outright.
    for (const char c : url) {
        // Made unsigned because char may be signed: a byte of a UTF-8 letter would then be
        // negative and count as a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '\\') {
            return false;
        }
    }
    // An address must name its scheme. One without a colon, including one that starts with "//",
    // would take its meaning from the page around it.
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    const std::string_view scheme = url.substr(0, colon);
    const std::string_view rest = url.substr(colon + 1);
    if (equalsIgnoringCase(scheme, "data")) {
        // The type runs to the first ";" or ",": "image/png;base64,..." gives "image/png". With
        // neither, all that follows the scheme is taken as the type. SVG is not in the list and is
        // refused.
        const std::size_t end = rest.find_first_of(";,");
        const std::string_view type = rest.substr(0, end);
        return equalsIgnoringCase(type, "image/png") || equalsIgnoringCase(type, "image/jpeg") ||
               equalsIgnoringCase(type, "image/jpg") || equalsIgnoringCase(type, "image/gif") ||
               equalsIgnoringCase(type, "image/webp");
    }
    // An empty scheme in the places means there is no bundle to load from. What follows the scheme
    // is not examined here.
    if (!places.bundleScheme.empty() && equalsIgnoringCase(scheme, places.bundleScheme)) {
        return true;
    }
    if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) {
        return false;
    }
    // Browsers repair web addresses with missing slashes and still find a host in them, so only
    // the full form, whose host can be read off here, goes on.
    if (!rest.starts_with("//")) {
        return false;
    }
    const std::string_view after = rest.substr(2);
    // The whole stretch up to the path, query or fragment is compared with each host. A port, a
    // user name before "@" or a subdomain makes it differ, so those match only if the list holds
    // that exact text.
    const std::string_view authority = after.substr(0, after.find_first_of("/?#"));
    return std::any_of(places.pictureHosts.begin(), places.pictureHosts.end(),
                       [&](const std::string& host) {
                           // An empty entry must not match, since an address with three slashes
                           // has an empty authority.
                           return !host.empty() && equalsIgnoringCase(authority, host);
                       });
}

std::string cleanStyleDeclarations(std::string_view text, const PeerContentPlaces& places,
                                   StyleBudget& budget) {
    // Tokens and values are named locals on purpose: the parser refers to the tokens and the
    // cleaner's spans to the values while they work. The result is empty if no declaration was
    // kept.
    const std::vector<CSSToken> tokens = tokenizeCSS(text);
    const std::vector<Value> values = ValueParser(tokens).parseAll();
    std::string out;
    cleanDeclarations(values, places, budget, out);
    return out;
}

std::string cleanStyleSheet(std::string_view text, const PeerContentPlaces& places,
                            const StyleBounds& bounds, StyleBudget& budget) {
    const std::vector<CSSToken> tokens = tokenizeCSS(text);
    const std::vector<Value> values = ValueParser(tokens).parseAll();
    std::string out;
    // Starts at nesting 0, outside any condition. The cleaner lives for this call alone; what
    // carries over to the next sheet is the caller's budget.
    SheetCleaner(places, bounds, budget).rules(values, 0, out);
    return out;
}

} // namespace html
