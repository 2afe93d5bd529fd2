/*
 * Rebuilds HTML from a parsed tree: apart from the caller's fills, what goes out is tags and
 * attributes found in the tables here, with values checked by kind and text escaped again.
 * cleanPeerMarkup turns away oversized input, has withinNesting thin out excess tags, parses with
 * gumbo and lets a MarkupCleaner walk the tree. Elements not kept either give way to their
 * children or go whole, while the rules of style elements are cleaned and gathered apart from the
 * body. The cleaner carries output, element count, style budget and used fills through one walk,
 * so it serves one document. Bounds shorten the result and set its bounded flag.
 */
#include "support/html/PeerMarkup.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace html {

namespace {

using Names = std::unordered_set<std::string_view>;

// Elements shown as they are (with the attributes allowed below).
const Names& keptElements() {
    // Names are in lower case because they are compared with gumbo's normalized tag names. "style"
    // must stay out of this list: walk collects style sheets only from elements that are dropped,
    // so a kept one would print its rules as text in the body instead.
    static const Names names{
        "a",    "abbr",       "address",  "article",    "aside",   "b",       "bdi",    "bdo",
        "big",  "blockquote", "br",       "button",     "caption", "center",  "cite",   "code",
        "col",  "colgroup",   "dd",       "del",        "details", "dfn",     "div",    "dl",
        "dt",   "em",         "fieldset", "figcaption", "figure",  "font",    "footer", "h1",
        "h2",   "h3",         "h4",       "h5",         "h6",      "header",  "hr",     "i",
        "img",  "input",      "ins",      "kbd",        "label",   "legend",  "li",     "main",
        "mark", "nav",        "ol",       "optgroup",   "option",  "p",       "pre",    "q",
        "rp",   "rt",         "ruby",     "s",          "samp",    "section", "select", "small",
        "span", "strike",     "strong",   "sub",        "summary", "sup",     "table",  "tbody",
        "td",   "textarea",   "tfoot",    "th",         "thead",   "time",    "tr",     "tt",
        "u",    "ul",         "var",      "wbr"};
    return names;
}

// Elements that give way to what they hold: forms (so that nothing can be submitted, while
// their fields show), and wrappers whose own effect is not wanted. Elements the parser does
// not know are treated alike.
const Names& unwrappedElements() {
    // With "picture" unwrapped, the img inside still shows, while its source elements are in
    // neither list and go.
    static const Names names{"form", "html", "body", "picture", "marquee", "blink", "nobr"};
    return names;
}

// Everything else goes with what it holds (scripts, styles, frames, objects, embedded
// documents, media, vector graphics, head elements, templates...).

const Names& voidElements() {
    // These get no end tag, no frame in walk and no fill. A void element added to the kept ones
    // has to be added here too, or an end tag would be written for it; browsers read "</br>", for
    // one, as a second line break.
    static const Names names{"br", "col", "hr", "img", "input", "wbr"};
    return names;
}

// The rule checkAttribute applies to a value; startTag finds it by the attribute's name. A new
// kind needs its own case in that switch, since a kind without one is refused.
enum class AttributeKind : unsigned char {
    Text,     // any text of bounded length
    Boolean,  // written as present
    Length,   // a number of pixels or a percentage, bounded
    Count,    // a small count (spans)
    Number,   // a plain number
    Colour,   // a colour name or "#" and hex digits
    Style,    // cleaned declarations
    Picture,  // an allowed picture address
    Link,     // an absolute web address, for the program's link handler to open on a click
    InputType // one of the harmless input types
};

// Allowed on every kept element. startTag looks here first, so a name listed here hides an entry
// of the same name in the element's own table.
const std::unordered_map<std::string_view, AttributeKind>& globalAttributes() {
    static const std::unordered_map<std::string_view, AttributeKind> table{
        {"class", AttributeKind::Text}, {"id", AttributeKind::Text},
        {"title", AttributeKind::Text}, {"lang", AttributeKind::Text},
        {"dir", AttributeKind::Text},   {"style", AttributeKind::Style},
        {"align", AttributeKind::Text}};
    return table;
}

// Attributes allowed on one element only, on top of the global and "data-" ones. A name in none of
// these places, such as "onclick" or "target", is left out; kept elements without an entry here
// have just the global and "data-" ones.
const std::unordered_map<std::string_view, std::unordered_map<std::string_view, AttributeKind>>&
elementAttributes() {
    using K = AttributeKind;
    static const std::unordered_map<std::string_view,
                                    std::unordered_map<std::string_view, AttributeKind>>
        table{
            {"img",
             {{"src", K::Picture},
              {"alt", K::Text},
              {"width", K::Length},
              {"height", K::Length},
              {"border", K::Number}}},
            {"a", {{"href", K::Link}}},
            {"font", {{"color", K::Colour}, {"face", K::Text}, {"size", K::Number}}},
            {"table",
             {{"border", K::Number},
              {"cellpadding", K::Number},
              {"cellspacing", K::Number},
              {"width", K::Length},
              {"height", K::Length},
              {"bgcolor", K::Colour}}},
            {"tr", {{"valign", K::Text}, {"bgcolor", K::Colour}, {"height", K::Length}}},
            {"td",
             {{"colspan", K::Count},
              {"rowspan", K::Count},
              {"valign", K::Text},
              {"width", K::Length},
              {"height", K::Length},
              {"bgcolor", K::Colour},
              {"nowrap", K::Boolean}}},
            {"th",
             {{"colspan", K::Count},
              {"rowspan", K::Count},
              {"valign", K::Text},
              {"width", K::Length},
              {"height", K::Length},
              {"bgcolor", K::Colour},
              {"nowrap", K::Boolean}}},
            {"col", {{"span", K::Count}, {"width", K::Length}}},
            {"colgroup", {{"span", K::Count}, {"width", K::Length}}},
            {"hr",
             {{"size", K::Number},
              {"width", K::Length},
              {"noshade", K::Boolean},
              {"color", K::Colour}}},
            {"ol", {{"start", K::Number}, {"type", K::Text}, {"reversed", K::Boolean}}},
            {"ul", {{"type", K::Text}}},
            {"li", {{"value", K::Number}, {"type", K::Text}}},
            {"details", {{"open", K::Boolean}}},
            {"input",
             {{"type", K::InputType},
              {"name", K::Text},
              {"value", K::Text},
              {"placeholder", K::Text},
              {"checked", K::Boolean},
              {"disabled", K::Boolean},
              {"readonly", K::Boolean},
              {"size", K::Number},
              {"maxlength", K::Number},
              {"min", K::Text},
              {"max", K::Text},
              {"step", K::Text}}},
            {"select",
             {{"name", K::Text},
              {"multiple", K::Boolean},
              {"size", K::Number},
              {"disabled", K::Boolean}}},
            {"option",
             {{"value", K::Text},
              {"selected", K::Boolean},
              {"disabled", K::Boolean},
              {"label", K::Text}}},
            {"optgroup", {{"label", K::Text}, {"disabled", K::Boolean}}},
            {"textarea",
             {{"name", K::Text},
              {"rows", K::Number},
              {"cols", K::Number},
              {"placeholder", K::Text},
              {"readonly", K::Boolean},
              {"disabled", K::Boolean}}},
            {"button",
             {{"type", K::Text}, {"name", K::Text}, {"value", K::Text}, {"disabled", K::Boolean}}},
            {"label", {{"for", K::Text}}},
            {"time", {{"datetime", K::Text}}},
        };
    return table;
}

// Counted in bytes of the value as parsed, before escaping makes it longer; links are held to it
// as well.
constexpr std::size_t kMaxAttributeText = 2048;
// Applies to the bare number, whether it stands for pixels or a percentage.
constexpr long kMaxAttributeLength = 4096;
constexpr long kMaxSpan = 100;
// A bound on the magnitude: the sign is taken off before comparing, so -100000 to 100000 pass.
constexpr long kMaxAttributeNumber = 100000;

// Nine digits at most, so the largest value is 999999999, which fits even a 32-bit long. Callers
// test this before std::stol, which would otherwise throw on empty, non-numeric or overflowing
// text.
bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The attribute's value as it may be written, or false when it goes.
bool checkAttribute(AttributeKind kind, std::string_view value, const PeerContentPlaces& places,
                    StyleBudget& budget, std::string& out) {
    // On true, out has been replaced by the value to write; on false the whole attribute is left
    // out. Values past a limit are refused, not clamped: a colspan of 101 goes, and the cell spans
    // one column.
    switch (kind) {
    case AttributeKind::Text:
        if (value.size() > kMaxAttributeText) {
            return false;
        }
        out = value;
        return true;
    case AttributeKind::Boolean:
        // Presence alone counts in HTML, so the value given is ignored: checked="false" is written
        // as checked="" and means the same.
        out.clear();
        return true;
    case AttributeKind::Length: {
        // Only the digits are compared, but the value is written with its unit. "100%" is checked
        // as 100 and passes, "4097" is over the limit, and "1.5" fails on its dot.
        std::string_view digits = value;
        if (digits.ends_with('%')) {
            digits.remove_suffix(1);
        }
        if (digits.ends_with("px")) {
            digits.remove_suffix(2);
        }
        if (!allDigits(digits) || std::stol(std::string(digits)) > kMaxAttributeLength) {
            return false;
        }
        out = value;
        return true;
    }
    case AttributeKind::Count:
        if (!allDigits(value) || std::stol(std::string(value)) > kMaxSpan) {
            return false;
        }
        out = value;
        return true;
    case AttributeKind::Number: {
        std::string_view digits = value;
        // One sign at most: "-5" is checked as 5, while "+-5" keeps its "-" and fails allDigits.
        if (digits.starts_with('+') || digits.starts_with('-')) {
            digits.remove_prefix(1);
        }
        if (!allDigits(digits) || std::stol(std::string(digits)) > kMaxAttributeNumber) {
            return false;
        }
        out = value;
        return true;
    }
    case AttributeKind::Colour:
        // Names and "#" forms fit these characters; functional notation such as "rgb(0,0,0)" fails
        // on its brackets and commas.
        if (value.empty() || value.size() > 32 ||
            !std::all_of(value.begin(), value.end(), [](char c) {
                return c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z');
            })) {
            return false;
        }
        out = value;
        return true;
    case AttributeKind::Style:
        out = cleanStyleDeclarations(value, places, budget);
        // When no declaration survives the cleaning, the attribute goes rather than being written
        // empty.
        return !out.empty();
    case AttributeKind::Picture:
        if (!isAllowedPictureURL(value, places)) {
            return false;
        }
        out = value;
        return true;
    case AttributeKind::Link: {
        // Only a whole web address: nothing relative, no other scheme, no blank or control
        // byte that a reader could take apart differently.
        std::string lower(value.substr(0, 8));
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
            return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        });
        const bool web = lower.starts_with("http://") || lower.starts_with("https://");
        if (!web || value.size() > kMaxAttributeText ||
            !std::all_of(value.begin(), value.end(), [](char c) {
                // Without the cast, bytes of 0x80 and above would be negative where char is
                // signed, and addresses holding UTF-8 characters would be refused.
                const auto byte = static_cast<unsigned char>(c);
                return byte > 0x20 && byte != 0x7f;
            })) {
            return false;
        }
        out = value;
        return true;
    }
    case AttributeKind::InputType: {
        static const Names harmless{"text",   "password", "checkbox", "radio", "button", "submit",
                                    "reset",  "hidden",   "number",   "email", "tel",    "url",
                                    "search", "range",    "date",     "time",  "color"};
        std::string lower(value);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
            return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        });
        // This kind never refuses. A type not listed, such as "file" or "image", becomes "text",
        // so the field still shows; listed types are written in lower case.
        out = harmless.contains(lower) ? lower : std::string("text");
        return true;
    }
    }
    // Reached only by a kind without a case above, which is thereby refused.
    return false;
}

// At least one character must follow "data-". The narrow character set matters because startTag
// writes attribute names without escaping them; upper case need not be allowed for, as the parser
// has already lowered the names.
bool isDataAttribute(std::string_view name) {
    return name.size() > 5 && name.size() <= 64 && name.starts_with("data-") &&
           std::all_of(name.begin() + 5, name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

// `quotes` escapes the double quote too, for a quoted attribute's value.
void appendEscaped(std::string& out, std::string_view text, bool quotes) {
    // The parser has decoded the references, so "&" must be encoded again: source text "&amp;lt;"
    // arrives as "&lt;", and written unescaped it would read back as "<". Apostrophes can stay
    // because startTag puts every value in double quotes.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            if (quotes) {
                out += "&quot;";
            } else {
                out.push_back(c);
            }
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\0':
            break;
        default:
            out.push_back(c);
            break;
        }
    }
}

void appendEscapedText(std::string& out, std::string_view text) {
    appendEscaped(out, text, false);
}

void appendEscapedAttribute(std::string& out, std::string_view text) {
    appendEscaped(out, text, true);
}

// Compares whole blank-separated words, letter case included: "card title" has "card", but
// "card-title" does not. An empty name never matches, because a word has at least one character.
bool hasClass(std::string_view classes, std::string_view name) {
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && std::strchr(" \t\n\f\r", classes[i]) != nullptr) {
            ++i;
        }
        std::size_t end = i;
        while (end < classes.size() && std::strchr(" \t\n\f\r", classes[end]) == nullptr) {
            ++end;
        }
        if (end > i && classes.substr(i, end - i) == name) {
            return true;
        }
        i = end;
    }
    return false;
}

// The parser takes time that grows with the square of the nesting; the nesting a browser
// would give is not known before parsing, but start tags that are not closed bound it from
// above. Start tags past that bound are taken out of the input, with as many end tags after
// them, so that the text inside stays (the bounds proper are applied to the parsed tree).
constexpr std::size_t kMaxInputNesting = 512;

// The input with the tags past the nesting bound taken out; none when it has none.
std::optional<std::string> withinNesting(std::string_view markup) {
    // Void elements, and those that close one of their own kind (a cell, an item, a
    // paragraph): none of them nests by itself.
    static const Names kNotNesting{"area",  "base",  "br",       "col",    "embed",    "hr",
                                   "img",   "input", "link",     "meta",   "param",    "source",
                                   "track", "wbr",   "p",        "li",     "td",       "th",
                                   "tr",    "dt",    "dd",       "option", "optgroup", "thead",
                                   "tbody", "tfoot", "colgroup", "rt",     "rp"};
    // open counts start tags kept and not yet closed, skipped those taken out whose end tags are
    // still to come. With 514 nested divs the first 512 stay and two are skipped; the next two end
    // tags then go, and the other 512 bring open back to 0. Tags are matched by count, not by
    // name.
    std::size_t open = 0;
    std::size_t skipped = 0;
    std::size_t i = 0;
    // Everything before this offset is already in out or was taken out. Text is copied only when a
    // tag is dropped, so ordinary input costs no copy.
    std::size_t copied = 0;
    std::string out;
    std::string name;
    while ((i = markup.find('<', i)) != std::string_view::npos) {
        const std::size_t start = i++;
        const bool closing = i < markup.size() && markup[i] == '/';
        if (closing) {
            ++i;
        }
        name.clear();
        // A longer name is cut at 16 characters, which cannot make it match kNotNesting, since
        // every name there is shorter.
        while (i < markup.size() && name.size() < 16 &&
               ((markup[i] >= 'a' && markup[i] <= 'z') || (markup[i] >= 'A' && markup[i] <= 'Z') ||
                (markup[i] >= '0' && markup[i] <= '9'))) {
            // Setting bit 0x20 lowers a letter ('D' 0x44 becomes 'd' 0x64) and leaves digits
            // alone, as they already have it.
            name.push_back(static_cast<char>(markup[i] | 0x20));
            ++i;
        }
        // An empty name means a comment, a doctype or a plain "<" in text. Non-nesting elements
        // are passed over for start and end tags alike, so that neither side upsets the count.
        if (name.empty() || kNotNesting.contains(name)) {
            continue;
        }
        const std::size_t close = markup.find('>', i);
        // A tag with no ">" runs to the end of the input.
        const std::size_t end = close == std::string_view::npos ? markup.size() : close + 1;
        bool drop = false;
        if (closing) {
            if (skipped > 0) {
                --skipped;
                drop = true;
            } else {
                // Stray end tags must not take the unsigned count below zero, where it would wrap
                // and make every later start tag look too deep.
                open -= open > 0 ? 1 : 0;
            }
        } else if (close != std::string_view::npos && close > 0 && markup[close - 1] == '/') {
            continue;
        } else if (open >= kMaxInputNesting) {
            ++skipped;
            drop = true;
        } else {
            ++open;
        }
        if (drop) {
            out.append(markup.substr(copied, start - copied));
            copied = end;
            // Resuming after the dropped tag keeps a "<" inside its attributes from being counted
            // or copied.
            i = end;
        }
    }
    // A dropped tag always ends past offset 0, so zero here means that nothing was dropped.
    if (copied == 0) {
        return std::nullopt;
    }
    out.append(markup.substr(copied));
    return out;
}

// The default options serve for destroying too, because the parse runs with a copy of them whose
// allocator is unchanged.
struct GumboDeleter {
    void operator()(GumboOutput* output) const {
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};

// Holds places, fills and bounds by reference, so the caller's objects must outlive it. run moves
// the result out, so it can be called only once.
class MarkupCleaner {
public:
    MarkupCleaner(const PeerContentPlaces& places, const std::vector<MarkupFill>& fills,
                  const MarkupBounds& bounds)
        : places_(places), fills_(fills), filled_(fills.size(), false), bounds_(bounds),
          budget_(bounds.style) {}

    CleanedMarkup run(const GumboNode* root) {
        walk(root);
        result_.styleSheet = std::move(sheet_);
        return std::move(result_);
    }

private:
    // Keep writes the tag and goes on to the children, Unwrap only goes on to the children, and
    // Drop passes over both.
    enum class Action : unsigned char { Keep, Unwrap, Drop };

    // Empty for an element gumbo does not know. Otherwise the view refers to gumbo's static names,
    // so a Frame can hold it until its end tag is written.
    static std::string_view nameOf(const GumboNode* node) {
        const GumboElement& element = node->v.element;
        if (element.tag != GUMBO_TAG_UNKNOWN) {
            return gumbo_normalized_tagname(element.tag);
        }
        return {};
    }

    static Action actionFor(const GumboNode* node, std::string_view name) {
        // The namespace comes first because names overlap: an "a" inside an svg has the same tag
        // as a link and would otherwise be kept.
        if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            return Action::Drop;
        }
        if (name.empty()) {
            return Action::Unwrap;
        }
        if (keptElements().contains(name)) {
            return Action::Keep;
        }
        if (unwrappedElements().contains(name)) {
            return Action::Unwrap;
        }
        return Action::Drop;
    }

    // Tells when to stop, and is no exact cap: end tags of elements already open are still written
    // after it turns true.
    [[nodiscard]] bool full() const { return result_.body.size() >= bounds_.maxOutputBytes; }
    std::string& out() { return result_.body; }

    void text(std::string_view value) {
        if (full()) {
            result_.bounded = true;
            return;
        }
        // Cannot wrap, since full() has been ruled out above. Room is counted before escaping.
        const std::size_t room = bounds_.maxOutputBytes - out().size();
        if (value.size() > room) {
            result_.bounded = true;
            // Cut on a character's first byte.
            std::size_t cut = room;
            // The value is longer than room, so value[cut] exists. With room for 3 bytes and "aaé"
            // (61 61 C3 A9), value[3] is a continuation byte, so the cut moves to 2 and "aa" is
            // written, not half a character.
            while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            value = value.substr(0, cut);
        }
        appendEscapedText(out(), value);
    }

    // The text an element shows, without that of what would be dropped.
    void shownText(const GumboNode* top) {
        std::vector<const GumboNode*> stack{top};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                node->type == GUMBO_NODE_CDATA) {
                text(node->v.text.text);
                continue;
            }
            if (node->type != GUMBO_NODE_ELEMENT || actionFor(node, nameOf(node)) == Action::Drop) {
                continue;
            }
            const GumboVector& children = node->v.element.children;
            // Pushed last to first, so that the stack gives them back in document order.
            for (unsigned i = children.length; i > 0; --i) {
                stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
            }
        }
    }

    // The start tag, with the allowed attributes; returns the fill to put inside, if any.
    const MarkupFill* startTag(const GumboNode* node, std::string_view name) {
        std::string& o = out();
        o.push_back('<');
        o += name;
        const GumboVector& attributes = node->v.element.attributes;
        const auto own = elementAttributes().find(name);
        const MarkupFill* fill = nullptr;
        // Shared by all attributes of the tag: checkAttribute replaces it whenever it returns
        // true, so no earlier value can slip through.
        std::string value;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE) {
                continue;
            }
            const std::string_view attributeName = attribute->name;
            AttributeKind kind{};
            if (const auto global = globalAttributes().find(attributeName);
                global != globalAttributes().end()) {
                kind = global->second;
            } else if (own != elementAttributes().end() &&
                       own->second.find(attributeName) != own->second.end()) {
                kind = own->second.find(attributeName)->second;
            } else if (isDataAttribute(attributeName)) {
                // Data of the card's own, which its style sheet may select on.
                kind = AttributeKind::Text;
            } else {
                continue;
            }
            if (!checkAttribute(kind, attribute->value, places_, budget_, value)) {
                continue;
            }
            o.push_back(' ');
            // Needs no escaping: the name is either one from the tables or has passed
            // isDataAttribute.
            o += attributeName;
            o += "=\"";
            appendEscapedAttribute(o, value);
            o.push_back('"');
            if (attributeName == "class" && !voidElements().contains(name)) {
                // The first unused fill, in the caller's order, whose class the element carries.
                // Marking it as used means that a second element with the same class keeps its own
                // contents.
                for (std::size_t f = 0; f < fills_.size(); ++f) {
                    if (!filled_[f] && hasClass(attribute->value, fills_[f].className)) {
                        filled_[f] = true;
                        fill = &fills_[f];
                        break;
                    }
                }
            }
        }
        o.push_back('>');
        return fill;
    }

    // One open element in walk. The stack lives on the heap, so deep trees do not use up the call
    // stack.
    struct Frame {
        const GumboNode* node = nullptr;
        unsigned next = 0;
        std::string_view closeTag; // empty: nothing to close
        std::size_t depth = 0;     // depth of the kept elements this one's children stand in
    };

    void walk(const GumboNode* root) {
        std::vector<Frame> stack;
        // The root gets no start tag and no closeTag: only what it holds is written.
        stack.push_back({root, 0, {}, 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const GumboVector& children = frame.node->v.element.children;
            // Once the body is full, each pass pops one frame and writes its end tag, so that
            // every element opened is also closed. bounded is set only if children were really
            // left over.
            if (frame.next >= children.length || full()) {
                if (frame.next < children.length) {
                    result_.bounded = true;
                }
                if (!frame.closeTag.empty()) {
                    out() += "</";
                    out() += frame.closeTag;
                    out() += ">";
                }
                stack.pop_back();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
            // Copied because the push_back calls below may move the stack's storage and leave
            // frame dangling; for the same reason next is advanced before any push.
            const std::size_t depth = frame.depth;
            switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                text(child->v.text.text);
                continue;
            case GUMBO_NODE_ELEMENT:
                break;
            default:
                continue;
            }
            const std::string_view name = nameOf(child);
            const Action action = actionFor(child, name);
            if (action == Action::Drop) {
                // Foreign-namespace style elements are passed over. Sheets inside dropped
                // elements, or below the depth bound, are never reached.
                if (name == "style" && child->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                    sheetOf(child);
                }
                continue;
            }
            if (action == Action::Unwrap) {
                // Same depth as the parent: wrappers write no tag, so they count towards neither
                // the depth nor the element bound.
                stack.push_back({child, 0, {}, depth});
                continue;
            }
            // With maxDepth 2, a kept element inside two others would stand at depth 3, so only
            // its text is written, without tags or fills.
            if (depth + 1 > bounds_.maxDepth) {
                result_.bounded = true;
                shownText(child);
                continue;
            }
            // Here the element goes with everything it holds, unlike at the depth bound; text
            // beside it is still written.
            if (elements_ >= bounds_.maxElements) {
                result_.bounded = true;
                continue;
            }
            ++elements_;
            const MarkupFill* fill = startTag(child, name);
            if (voidElements().contains(name)) {
                continue;
            }
            if (fill != nullptr) {
                // The fill goes in as it stands, neither escaped nor cleaned, and takes the place
                // of the element's own children, which are not visited.
                out() += fill->html;
                out() += "</";
                out() += name;
                out() += ">";
                continue;
            }
            // The parser drops a line break right after these start tags: one is written for
            // it, so that the text's own first line break survives.
            const GumboVector& grandchildren = child->v.element.children;
            // For "<pre>", two line breaks and "x", the tree holds one line break and "x". Written
            // with just that one, it would lose it at the next parse; with the extra one it reads
            // back the same.
            if ((name == "pre" || name == "textarea") && grandchildren.length > 0) {
                const auto* first = static_cast<const GumboNode*>(grandchildren.data[0]);
                if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) &&
                    first->v.text.text[0] == '\n') {
                    out().push_back('\n');
                }
            }
            stack.push_back({child, 0, name, depth + 1});
        }
    }

    void sheetOf(const GumboNode* style) {
        const GumboVector& children = style->v.element.children;
        std::string text;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* node = static_cast<const GumboNode*>(children.data[i]);
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                node->type == GUMBO_NODE_CDATA) {
                text += node->v.text.text;
            }
        }
        // Sheets are appended in document order. They draw on the same budget as style attributes,
        // so what earlier styles use up is gone for later ones.
        sheet_ += cleanStyleSheet(text, places_, bounds_.style, budget_);
    }

    const PeerContentPlaces& places_;
    const std::vector<MarkupFill>& fills_;
    // One flag for each entry of fills_, at the same index.
    std::vector<bool> filled_;
    const MarkupBounds& bounds_;
    StyleBudget budget_;
    // Kept elements whose start tag has been written, void ones included.
    std::size_t elements_ = 0;
    std::string sheet_;
    CleanedMarkup result_;
};

} // namespace

CleanedMarkup cleanPeerMarkup(std::string_view markup, const PeerContentPlaces& places,
                              const std::vector<MarkupFill>& fills, const MarkupBounds& bounds) {
    // Oversized input is refused whole, before any scanning or parsing, and gives an empty result
    // marked as bounded.
    if (markup.size() > bounds.maxInputBytes) {
        CleanedMarkup none;
        none.bounded = true;
        return none;
    }
    const std::optional<std::string> bounded = withinNesting(markup);
    const bool cutShort = bounded.has_value();
    if (bounded) {
        // The view now points into bounded, which therefore has to live until the parsing is done.
        markup = *bounded;
    }
    GumboOptions options = kGumboDefaultOptions;
    // Parse errors are not looked at, so none are recorded.
    options.max_errors = 0;
    // Read as the content of a body, as a browser reads markup put into an element.
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    const std::unique_ptr<GumboOutput, GumboDeleter> output(
        gumbo_parse_with_options(&options, markup.data(), markup.size()));
    if (!output || output->root == nullptr || output->root->type != GUMBO_NODE_ELEMENT) {
        return {};
    }
    // The tree must still be alive here, as the walk reads its strings; the result holds copies
    // and outlasts it.
    CleanedMarkup cleaned = MarkupCleaner(places, fills, bounds).run(output->root);
    // Tags taken out before parsing leave no trace in the tree, so the cleaner cannot know about
    // them and the flag is added here.
    cleaned.bounded = cleaned.bounded || cutShort;
    return cleaned;
}

} // namespace html
