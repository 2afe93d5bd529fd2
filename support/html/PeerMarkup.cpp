#include "support/html/PeerMarkup.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace html {

namespace {

using Names = std::unordered_set<std::string_view>;

// Elements shown as they are (with the attributes allowed below).
const Names& keptElements() {
    static const Names names{
        "a",        "abbr",       "address",    "article", "aside",  "b",      "bdi",   "bdo",
        "big",      "blockquote", "br",         "caption", "center", "cite",   "code",  "col",
        "colgroup", "dd",         "del",        "details", "dfn",    "div",    "dl",    "dt",
        "em",       "fieldset",   "figcaption", "figure",  "font",   "footer", "h1",    "h2",
        "h3",       "h4",         "h5",         "h6",      "header", "hr",     "i",     "img",
        "ins",      "kbd",        "label",      "legend",  "li",     "main",   "mark",  "nav",
        "ol",       "p",          "pre",        "q",       "rp",     "rt",     "ruby",  "s",
        "samp",     "section",    "small",      "span",    "strike", "strong", "sub",   "summary",
        "sup",      "table",      "tbody",      "td",      "tfoot",  "th",     "thead", "time",
        "tr",       "tt",         "u",          "ul",      "var",    "wbr"};
    return names;
}

// Elements that give way to what they hold: wrappers whose own effect is not wanted, and
// whose absence changes how nothing around them is read. Elements the parser does not know
// are treated alike.
const Names& unwrappedElements() {
    static const Names names{"html", "body", "picture", "blink", "nobr"};
    return names;
}

// Elements written as a plain block in their place, since taking them out would change how
// what they hold is read: a form (so that nothing can be submitted) and a marquee (which
// bounds the reach of the formatting elements around it).
const Names& blockElements() {
    static const Names names{"form", "marquee"};
    return names;
}

// Controls that cannot act without script. A field goes with what it holds; a button shows
// its label as text, so that nothing looks as if it could be pressed.
const Names& labelElements() {
    static const Names names{"button"};
    return names;
}

// Everything else goes with what it holds (scripts, styles, frames, objects, embedded
// documents, media, vector graphics, head elements, templates, form fields...).

const Names& voidElements() {
    static const Names names{"br", "col", "hr", "img", "input", "wbr"};
    return names;
}

enum class AttributeKind : unsigned char {
    Text,    // any text of bounded length
    Boolean, // written as present
    Length,  // a number of pixels or a percentage, bounded
    Count,   // a small count (spans)
    Number,  // a plain number
    Colour,  // a colour name or "#" and hex digits
    Style,   // cleaned declarations
    Picture, // an allowed picture address
    Link     // an address the log hands to the user's browser when clicked
};

const std::unordered_map<std::string_view, AttributeKind>& globalAttributes() {
    static const std::unordered_map<std::string_view, AttributeKind> table{
        {"class", AttributeKind::Text}, {"id", AttributeKind::Text},
        {"title", AttributeKind::Text}, {"lang", AttributeKind::Text},
        {"dir", AttributeKind::Text},   {"style", AttributeKind::Style},
        {"align", AttributeKind::Text}};
    return table;
}

const std::unordered_map<std::string_view, std::unordered_map<std::string_view, AttributeKind>>&
elementAttributes() {
    using K = AttributeKind;
    static const std::unordered_map<std::string_view,
                                    std::unordered_map<std::string_view, AttributeKind>>
        table{
            {"a", {{"href", K::Link}}},
            {"img",
             {{"src", K::Picture},
              {"alt", K::Text},
              {"width", K::Length},
              {"height", K::Length},
              {"border", K::Number}}},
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
            {"label", {{"for", K::Text}}},
            {"time", {{"datetime", K::Text}}},
        };
    return table;
}

constexpr std::size_t kMaxAttributeText = 2048;
constexpr long kMaxAttributeLength = 4096;
constexpr long kMaxSpan = 100;
constexpr long kMaxAttributeNumber = 100000;

bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An address the log may hand to the user's browser: http or https, with a host, and nothing
// that an address parser would drop or read in its own way.
bool isOpenableLinkURL(std::string_view url) {
    if (url.empty() || url.size() > kMaxAttributeText) {
        return false;
    }
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '\\' || c == '"' || c == '<' || c == '>') {
            return false;
        }
    }
    std::string lower(url.substr(0, 8));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    });
    const std::size_t schemeLength =
        lower.starts_with("https://") ? 8 : (lower.starts_with("http://") ? 7 : 0);
    if (schemeLength == 0) {
        return false;
    }
    const std::string_view rest = url.substr(schemeLength);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    return !authority.empty() && authority.find('@') == std::string_view::npos;
}

// The attribute's value as it may be written, or false when it goes.
bool checkAttribute(AttributeKind kind, std::string_view value, const PeerContentPlaces& places,
                    StyleBudget& budget, std::string& out) {
    switch (kind) {
    case AttributeKind::Text:
        if (value.size() > kMaxAttributeText) {
            return false;
        }
        out = value;
        return true;
    case AttributeKind::Boolean:
        out.clear();
        return true;
    case AttributeKind::Length: {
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
        return !out.empty();
    case AttributeKind::Picture:
        if (!isAllowedPictureURL(value, places)) {
            return false;
        }
        out = value;
        return true;
    case AttributeKind::Link:
        if (!isOpenableLinkURL(value)) {
            return false;
        }
        out = value;
        return true;
    }
    return false;
}

bool isDataAttribute(std::string_view name) {
    return name.size() > 5 && name.size() <= 64 && name.starts_with("data-") &&
           std::all_of(name.begin() + 5, name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

// `quotes` escapes the double quote too, for a quoted attribute's value.
void appendEscaped(std::string& out, std::string_view text, bool quotes) {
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

// ---- the nesting handed to the parser ----

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char asciiLowerChar(char c) {
    return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
}

// A tag as the tokenizer reads it: its name (lower case), whether it ends an element, whether
// it ends in "/>", and where it ends; none for text, comments and a tag cut off by the end.
struct ScannedTag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
    std::size_t end = 0;
};

// What starts at markup[at] (a "<"): a tag, or how far a comment or bogus comment reaches.
std::optional<ScannedTag> scanTag(std::string_view markup, std::size_t at, std::size_t* skipTo) {
    std::size_t i = at + 1;
    *skipTo = i;
    if (i >= markup.size()) {
        return std::nullopt;
    }
    if (markup.substr(i, 3) == "!--") {
        const std::size_t close = markup.find("-->", i + 3);
        *skipTo = close == std::string_view::npos ? markup.size() : close + 3;
        return std::nullopt;
    }
    const bool closing = markup[i] == '/';
    if (markup[i] == '!' || markup[i] == '?' ||
        (closing && i + 1 < markup.size() && !isAsciiAlpha(markup[i + 1]))) {
        const std::size_t close = markup.find('>', i);
        *skipTo = close == std::string_view::npos ? markup.size() : close + 1;
        return std::nullopt;
    }
    if (closing) {
        ++i;
    }
    if (i >= markup.size() || !isAsciiAlpha(markup[i])) {
        return std::nullopt;
    }
    ScannedTag tag;
    tag.closing = closing;
    while (i < markup.size() && !isTagBlank(markup[i]) && markup[i] != '/' && markup[i] != '>') {
        if (tag.name.size() < 32) {
            tag.name.push_back(asciiLowerChar(markup[i]));
        }
        ++i;
    }
    // Attributes: names, and values quoted or not, which may hold any ">".
    while (i < markup.size()) {
        const char c = markup[i];
        if (c == '>') {
            tag.end = i + 1;
            *skipTo = tag.end;
            return tag;
        }
        if (isTagBlank(c)) {
            ++i;
            continue;
        }
        if (c == '/') {
            tag.selfClosing = i + 1 < markup.size() && markup[i + 1] == '>';
            ++i;
            continue;
        }
        tag.selfClosing = false;
        ++i; // the name's first character may be "="
        while (i < markup.size() && !isTagBlank(markup[i]) && markup[i] != '/' &&
               markup[i] != '>' && markup[i] != '=') {
            ++i;
        }
        while (i < markup.size() && isTagBlank(markup[i])) {
            ++i;
        }
        if (i >= markup.size() || markup[i] != '=') {
            continue;
        }
        ++i;
        while (i < markup.size() && isTagBlank(markup[i])) {
            ++i;
        }
        if (i < markup.size() && (markup[i] == '"' || markup[i] == '\'')) {
            const std::size_t close = markup.find(markup[i], i + 1);
            if (close == std::string_view::npos) {
                break;
            }
            i = close + 1;
        } else {
            while (i < markup.size() && !isTagBlank(markup[i]) && markup[i] != '>') {
                ++i;
            }
        }
    }
    // Cut off by the end of the markup: the tokenizer drops it.
    *skipTo = markup.size();
    return std::nullopt;
}

const Names& modelVoidElements() {
    static const Names names{"area",  "base",  "basefont", "bgsound", "br",    "col",    "embed",
                             "frame", "hr",    "image",    "img",     "input", "keygen", "link",
                             "meta",  "param", "source",   "track",   "wbr"};
    return names;
}

// Elements whose content is text up to their own end tag.
const Names& rawTextElements() {
    static const Names names{"script", "style",  "textarea", "title",
                             "xmp",    "iframe", "noembed",  "noframes"};
    return names;
}

// Start tags that close an open paragraph.
const Names& closesParagraph() {
    static const Names names{
        "address", "article", "aside",    "blockquote", "center", "details", "dialog",    "dir",
        "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header",    "hgroup",
        "main",    "menu",    "nav",      "ol",         "p",      "section", "summary",   "ul",
        "h1",      "h2",      "h3",       "h4",         "h5",     "h6",      "pre",       "listing",
        "form",    "table",   "xmp",      "li",         "dd",     "dt",      "plaintext", "search"};
    return names;
}

// Elements that bound how far the parser looks down its stack of open elements.
const Names& scopeBoundaries() {
    static const Names names{"applet", "caption", "html",   "table",   "td",
                             "th",     "marquee", "object", "template"};
    return names;
}

// Elements the parser treats apart (the HTML standard's "special" ones) that an item's start
// tag does not look past.
const Names& stopsItemSearch() {
    static const Names names{
        "applet",     "area",     "article",  "aside",    "base",     "basefont",  "bgsound",
        "blockquote", "body",     "br",       "button",   "caption",  "center",    "col",
        "colgroup",   "details",  "dir",      "dl",       "embed",    "fieldset",  "figcaption",
        "figure",     "footer",   "form",     "frame",    "frameset", "h1",        "h2",
        "h3",         "h4",       "h5",       "h6",       "head",     "header",    "hgroup",
        "hr",         "html",     "iframe",   "img",      "input",    "keygen",    "link",
        "listing",    "main",     "marquee",  "menu",     "meta",     "nav",       "noembed",
        "noframes",   "noscript", "object",   "ol",       "param",    "plaintext", "pre",
        "script",     "section",  "select",   "source",   "style",    "summary",   "table",
        "tbody",      "td",       "template", "textarea", "tfoot",    "th",        "thead",
        "title",      "tr",       "track",    "ul",       "wbr",      "xmp"};
    return names;
}

bool isHeading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// How deep in a table a part stands: a section, a row, a cell.
int tableRank(std::string_view name) {
    if (name == "tbody" || name == "thead" || name == "tfoot" || name == "colgroup") {
        return 1;
    }
    if (name == "tr") {
        return 2;
    }
    if (name == "td" || name == "th" || name == "caption") {
        return 3;
    }
    return 0;
}

// A model of the parser's stack of open elements, close enough to bound its nesting: the
// closing rules that ordinary markup leans on (a paragraph, an item, a cell, a heading), start
// tags of elements the parser never leaves empty as open ("<div/>" opens a div), and end tags
// that match nothing open as nothing (the parser ignores them). Where the model and the parser
// differ, the parse's own limits (BoundedParse.h) still hold.
class NestingModel {
public:
    [[nodiscard]] std::size_t depth() const { return open_.size(); }

    // Whether the start tag adds to the nesting.
    [[nodiscard]] static bool nests(const ScannedTag& tag) {
        return !modelVoidElements().contains(tag.name);
    }

    void start(const std::string& name) {
        if (closesParagraph().contains(name)) {
            popTo("p", scopeBoundaries(), true);
        }
        if (name == "li") {
            popTo("li", stopsItemSearch(), false);
        } else if (name == "dd" || name == "dt") {
            if (!popTo("dd", stopsItemSearch(), false)) {
                popTo("dt", stopsItemSearch(), false);
            }
        } else if (isHeading(name)) {
            if (!open_.empty() && isHeading(open_.back())) {
                open_.pop_back();
            }
        } else if (name == "button") {
            popTo(name, scopeBoundaries(), false);
        } else if (name == "a" || name == "nobr") {
            // The parser closes the open one, but a block inside it stays open (and a new one
            // inside that block): only one with no block above it counts as closed.
            endOrdinary(name);
        } else if (name == "option" || name == "optgroup") {
            if (!open_.empty() && open_.back() == "option") {
                open_.pop_back();
            }
            if (name == "optgroup" && !open_.empty() && open_.back() == "optgroup") {
                open_.pop_back();
            }
        } else if (const int rank = tableRank(name); rank > 0) {
            if (!tablePart(name, rank)) {
                return; // outside a table the parser ignores it
            }
        }
        open_.push_back(name);
    }

    // The end tag of a block looks for its element within the scope; any other never past
    // an element the parser treats apart (so "<b><div></b>" leaves both open, as the parser
    // leaves a div and a new b).
    void end(const std::string& name) {
        static const Names kScoped{"button",   "applet", "marquee", "object",  "select",
                                   "template", "tbody",  "thead",   "tfoot",   "tr",
                                   "td",       "th",     "caption", "colgroup"};
        if (closesParagraph().contains(name) || kScoped.contains(name)) {
            popTo(name, scopeBoundaries(), false);
            return;
        }
        endOrdinary(name);
    }

private:
    void endOrdinary(std::string_view name) {
        static const Names kBlocks{"address", "div", "p"};
        for (std::size_t i = open_.size(); i > 0; --i) {
            const std::string& at = open_[i - 1];
            if (at == name) {
                open_.resize(i - 1);
                return;
            }
            if (stopsItemSearch().contains(at) || kBlocks.contains(at)) {
                return;
            }
        }
    }

    // Closes the nearest open element of the name, with all above it, unless one of the
    // stoppers (or, with `buttonScope`, a button) stands above it. True when one was closed.
    bool popTo(std::string_view name, const Names& stoppers, bool buttonScope) {
        for (std::size_t i = open_.size(); i > 0; --i) {
            const std::string& at = open_[i - 1];
            if (at == name) {
                open_.resize(i - 1);
                return true;
            }
            if (stoppers.contains(at) || (buttonScope && at == "button")) {
                return false;
            }
        }
        return false;
    }

    // Closes the parts of the nearest table at this part's rank or deeper, and opens the
    // parts the parser implies above it. False outside a table.
    bool tablePart(std::string_view name, int rank) {
        std::size_t table = open_.size();
        while (table > 0 && open_[table - 1] != "table") {
            --table;
        }
        if (table == 0) {
            return false;
        }
        for (std::size_t i = table; i < open_.size(); ++i) {
            if (tableRank(open_[i]) >= rank) {
                open_.resize(i);
                break;
            }
        }
        if (name == "caption" || name == "colgroup") {
            return true;
        }
        if (rank >= 2 && (open_.empty() || tableRank(open_.back()) == 0)) {
            open_.emplace_back("tbody");
        }
        if (rank == 3 && tableRank(open_.back()) != 2) {
            open_.emplace_back("tr");
        }
        return true;
    }

    std::vector<std::string> open_;
};

// The input with the start tags past the nesting bound taken out (the text inside stays);
// none when it has none. The model reads what the parser will be handed, so a later end tag
// that matched a start tag taken out reads as the parser will read it.
std::optional<std::string> withinNesting(std::string_view markup, std::size_t maxNesting) {
    NestingModel model;
    std::string out;
    std::size_t copied = 0;
    bool cut = false;
    std::size_t i = 0;
    while ((i = markup.find('<', i)) != std::string_view::npos) {
        const std::size_t start = i;
        std::size_t next = i + 1;
        const std::optional<ScannedTag> tag = scanTag(markup, start, &next);
        i = next;
        if (!tag) {
            continue;
        }
        if (tag->closing) {
            if (tag->name == "br") {
                continue;
            }
            model.end(tag->name);
            continue;
        }
        if (!NestingModel::nests(*tag)) {
            continue;
        }
        if (model.depth() >= maxNesting) {
            out.append(markup.substr(copied, start - copied));
            copied = tag->end;
            cut = true;
            continue;
        }
        model.start(tag->name);
        if (tag->name == "plaintext") {
            break;
        }
        if (rawTextElements().contains(tag->name)) {
            // Its text runs to the first end tag of its own name.
            std::size_t at = i;
            for (;;) {
                at = markup.find("</", at);
                if (at == std::string_view::npos) {
                    i = markup.size();
                    break;
                }
                const std::size_t nameEnd = at + 2 + tag->name.size();
                bool same = nameEnd <= markup.size();
                for (std::size_t k = 0; same && k < tag->name.size(); ++k) {
                    same = asciiLowerChar(markup[at + 2 + k]) == tag->name[k];
                }
                if (same && (nameEnd == markup.size() || isTagBlank(markup[nameEnd]) ||
                             markup[nameEnd] == '/' || markup[nameEnd] == '>')) {
                    i = at;
                    break;
                }
                at += 2;
            }
        }
    }
    if (!cut) {
        return std::nullopt;
    }
    out.append(markup.substr(copied));
    return out;
}

// ---- text ----

bool isTextBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Elements whose text stands on lines of its own.
const Names& textBlocks() {
    static const Names names{
        "address", "article", "aside", "blockquote", "caption",  "center",     "dd",
        "details", "div",     "dl",    "dt",         "fieldset", "figcaption", "figure",
        "footer",  "form",    "h1",    "h2",         "h3",       "h4",         "h5",
        "h6",      "header",  "hr",    "legend",     "li",       "main",       "marquee",
        "nav",     "ol",      "p",     "pre",        "section",  "summary",    "table",
        "tbody",   "tfoot",   "thead", "tr",         "ul",       "br"};
    return names;
}

// The text of a message, plain: blanks run together, a line between blocks, within a size.
class TextCollector {
public:
    explicit TextCollector(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    void lineBreak() { pendingBreak_ = !text_.empty(); }
    void space() { pendingSpace_ = !text_.empty(); }

    void add(std::string_view run) {
        for (const char c : run) {
            if (full_) {
                return;
            }
            if (isTextBlank(c)) {
                space();
                continue;
            }
            if (c == '\0') {
                continue;
            }
            const bool first = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (first && text_.size() + 1 > maxBytes_) {
                full_ = true;
                return;
            }
            if (first && pendingBreak_) {
                text_.push_back('\n');
            } else if (first && pendingSpace_) {
                text_.push_back(' ');
            }
            if (first) {
                pendingBreak_ = false;
                pendingSpace_ = false;
            }
            text_.push_back(c);
        }
    }

    [[nodiscard]] std::string take() { return std::move(text_); }

private:
    std::size_t maxBytes_;
    std::string text_;
    bool pendingBreak_ = false;
    bool pendingSpace_ = false;
    bool full_ = false;
};

// The text of markup that could not be read within the limits: what stands outside tags,
// comments and the content of scripts and styles, read in one pass without a parser.
std::string roughTextOf(std::string_view markup, std::size_t maxBytes) {
    TextCollector text(maxBytes);
    std::size_t i = 0;
    while (i < markup.size()) {
        const std::size_t open = markup.find('<', i);
        const std::size_t stop = open == std::string_view::npos ? markup.size() : open;
        text.add(markup.substr(i, stop - i));
        if (open == std::string_view::npos) {
            break;
        }
        std::size_t next = open + 1;
        const std::optional<ScannedTag> tag = scanTag(markup, open, &next);
        if (next == open + 1 && !tag) {
            text.add("<");
        } else if (tag) {
            text.space();
        }
        i = next;
        if (tag && !tag->closing && (tag->name == "script" || tag->name == "style")) {
            const std::string endTag = "</" + tag->name;
            std::size_t at = i;
            while (at < markup.size()) {
                at = markup.find("</", at);
                if (at == std::string_view::npos) {
                    at = markup.size();
                    break;
                }
                std::string candidate(markup.substr(at, endTag.size()));
                std::transform(candidate.begin(), candidate.end(), candidate.begin(),
                               asciiLowerChar);
                if (candidate == endTag) {
                    break;
                }
                at += 2;
            }
            i = at;
        }
    }
    return text.take();
}

// The escaped size of a byte written as text (0 for one that is left out).
std::size_t escapedSize(char c, bool quotes) {
    switch (c) {
    case '&':
        return 5;
    case '<':
    case '>':
        return 4;
    case '"':
        return quotes ? 6 : 1;
    case '\0':
        return 0;
    default:
        return 1;
    }
}

// ---- the cleaner ----

class MarkupCleaner {
public:
    MarkupCleaner(const PeerContentPlaces& places, const std::vector<MarkupFill>& fills,
                  const MarkupBounds& bounds)
        : places_(places), fills_(fills), filled_(fills.size(), false), bounds_(bounds),
          budget_(bounds.style), text_(bounds.maxTextBytes) {}

    CleanedMarkup run(const GumboNode* root) {
        walk(root);
        result_.styleSheet = fixedFontSizes() + sheet_;
        result_.text = text_.take();
        return std::move(result_);
    }

private:
    enum class Action : unsigned char { Keep, Block, Label, Unwrap, Drop };

    static std::string_view nameOf(const GumboNode* node) {
        const GumboElement& element = node->v.element;
        if (element.tag != GUMBO_TAG_UNKNOWN) {
            return gumbo_normalized_tagname(element.tag);
        }
        return {};
    }

    static Action actionFor(const GumboNode* node, std::string_view name) {
        if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
            return Action::Drop;
        }
        if (name.empty()) {
            return Action::Unwrap;
        }
        if (keptElements().contains(name)) {
            return Action::Keep;
        }
        if (blockElements().contains(name)) {
            return Action::Block;
        }
        if (labelElements().contains(name)) {
            return Action::Label;
        }
        if (unwrappedElements().contains(name)) {
            return Action::Unwrap;
        }
        return Action::Drop;
    }

    // What is written so far, with the end tags still owed: never more than the bound.
    [[nodiscard]] std::size_t used() const { return result_.body.size() + sheet_.size() + owed_; }
    [[nodiscard]] bool hasRoom(std::size_t bytes) const {
        return used() + bytes <= bounds_.maxOutputBytes;
    }
    [[nodiscard]] bool full() const { return stopped_; }
    void stop() {
        stopped_ = true;
        result_.bounded = true;
    }
    std::string& out() { return result_.body; }

    // Text, escaped, as much of it as the bound leaves room for (cut on a character's first
    // byte).
    void text(std::string_view value) {
        if (full()) {
            return;
        }
        const std::size_t room = bounds_.maxOutputBytes - used();
        std::size_t taken = 0;
        std::size_t size = 0;
        while (taken < value.size()) {
            const std::size_t one = escapedSize(value[taken], false);
            if (size + one > room) {
                while (taken > 0 && (static_cast<unsigned char>(value[taken]) & 0xC0) == 0x80) {
                    size -= escapedSize(value[--taken], false);
                }
                stop();
                break;
            }
            size += one;
            ++taken;
        }
        appendEscapedText(out(), value.substr(0, taken));
        text_.add(value.substr(0, taken));
    }

    // The text an element shows, without that of what would be dropped.
    void shownText(const GumboNode* top) {
        std::vector<const GumboNode*> stack{top};
        while (!stack.empty() && !full()) {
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
            for (unsigned i = children.length; i > 0; --i) {
                stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
            }
        }
    }

    // The start tag, with the allowed attributes; and the fill to put inside, if any.
    std::string startTag(const GumboNode* node, std::string_view name, const MarkupFill** fill) {
        std::string o;
        o.push_back('<');
        o += name;
        const GumboVector& attributes = node->v.element.attributes;
        const auto own = elementAttributes().find(name);
        *fill = nullptr;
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
            o += attributeName;
            o += "=\"";
            appendEscapedAttribute(o, value);
            o.push_back('"');
            if (attributeName == "class" && !voidElements().contains(name) && *fill == nullptr) {
                for (std::size_t f = 0; f < fills_.size(); ++f) {
                    if (!filled_[f] && hasClass(attribute->value, fills_[f].className)) {
                        *fill = &fills_[f];
                        break;
                    }
                }
            }
        }
        o.push_back('>');
        return o;
    }

    struct Frame {
        const GumboNode* node = nullptr;
        unsigned next = 0;
        std::string_view closeTag; // empty: nothing to close
        std::size_t depth = 0;     // depth of the kept elements this one's children stand in
        bool textBlock = false;
    };

    void closeFrame(const Frame& frame) {
        if (!frame.closeTag.empty()) {
            owed_ -= frame.closeTag.size() + 3;
            out() += "</";
            out() += frame.closeTag;
            out() += ">";
        }
        if (frame.textBlock) {
            text_.lineBreak();
        }
    }

    void walk(const GumboNode* root) {
        std::vector<Frame> stack;
        stack.push_back({root, 0, {}, 0, false});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const GumboVector& children = frame.node->v.element.children;
            if (frame.next >= children.length || full()) {
                if (frame.next < children.length) {
                    result_.bounded = true;
                }
                const Frame done = frame;
                stack.pop_back();
                closeFrame(done);
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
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
            const bool textBlock = textBlocks().contains(name);
            if (textBlock) {
                text_.lineBreak();
            } else if (name == "td" || name == "th") {
                text_.space();
            }
            if (action == Action::Drop) {
                if (name == "style" && child->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                    sheetOf(child);
                }
                continue;
            }
            if (action == Action::Unwrap) {
                stack.push_back({child, 0, {}, depth, textBlock});
                continue;
            }
            if (action == Action::Label) {
                text_.space();
                shownText(child);
                text_.space();
                continue;
            }
            if (depth + 1 > bounds_.maxDepth) {
                result_.bounded = true;
                shownText(child);
                continue;
            }
            if (elements_ >= bounds_.maxElements) {
                result_.bounded = true;
                continue;
            }
            const std::string_view written = action == Action::Block ? "div" : name;
            const MarkupFill* fill = nullptr;
            const std::string tag = startTag(child, written, &fill);
            const bool isVoid = voidElements().contains(written);
            const std::size_t closing = isVoid ? 0 : written.size() + 3;
            const std::size_t inside = fill != nullptr ? fill->html.size() : 0;
            // Room for the fixed size of its kind too (fixedFontSizes), at most once a kind.
            const std::size_t sized =
                kSizedElements.contains(written) && !written_.contains(written)
                    ? kFixedFontRuleBytes
                    : 0;
            if (!hasRoom(tag.size() + closing + inside + sized)) {
                stop();
                continue;
            }
            if (sized > 0) {
                written_.insert(written);
                owed_ += sized;
            }
            ++elements_;
            out() += tag;
            if (isVoid) {
                continue;
            }
            if (fill != nullptr) {
                filled_[static_cast<std::size_t>(fill - fills_.data())] = true;
                out() += fill->html;
                out() += "</";
                out() += written;
                out() += ">";
                continue;
            }
            // The parser drops a line break right after these start tags: one is written for
            // it, so that the text's own first line break survives.
            const GumboVector& grandchildren = child->v.element.children;
            if (written == "pre" && grandchildren.length > 0) {
                const auto* first = static_cast<const GumboNode*>(grandchildren.data[0]);
                if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) &&
                    first->v.text.text[0] == '\n') {
                    if (!hasRoom(1 + closing)) {
                        stop();
                    } else {
                        out().push_back('\n');
                    }
                }
            }
            owed_ += closing;
            stack.push_back({child, 0, written, depth + 1, textBlock});
        }
    }

    // The engine's own style sheet sizes these elements relative to the font around them,
    // which grows with every one nested in another (an h1 in an h1 doubles): the sizes it
    // gives them around an ordinary font, fixed, in rules of the card's sheet before its own.
    std::string fixedFontSizes() {
        static const std::pair<std::string_view, std::string_view> kSizes[] = {
            {"big", "big{font-size: 19px}\n"},
            {"h1", "h1{font-size: 32px}\n"},
            {"h2", "h2{font-size: 24px}\n"},
            {"h3", "h3{font-size: 19px}\n"}};
        std::string rules;
        for (const auto& [name, rule] : kSizes) {
            if (written_.contains(name)) {
                rules += rule;
            }
        }
        return rules;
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
        const std::string cleaned = cleanStyleSheet(text, places_, bounds_.style, budget_);
        if (!hasRoom(cleaned.size())) {
            result_.bounded = true;
            return;
        }
        sheet_ += cleaned;
    }

    static inline const Names kSizedElements{"big", "h1", "h2", "h3"};
    // The longest of fixedFontSizes' rules.
    static constexpr std::size_t kFixedFontRuleBytes = 21;

    const PeerContentPlaces& places_;
    const std::vector<MarkupFill>& fills_;
    std::vector<bool> filled_;
    // The kinds of element written whose font size is fixed.
    Names written_;
    const MarkupBounds& bounds_;
    StyleBudget budget_;
    std::size_t elements_ = 0;
    // Bytes of the end tags of the elements still open.
    std::size_t owed_ = 0;
    bool stopped_ = false;
    std::string sheet_;
    TextCollector text_;
    CleanedMarkup result_;
};

// The text alone, escaped, in place of markup that could not be shown within the bounds.
void showAsText(CleanedMarkup& cleaned, std::string text, const MarkupBounds& bounds) {
    cleaned.asText = true;
    cleaned.bounded = true;
    cleaned.styleSheet.clear();
    cleaned.body.clear();
    std::size_t size = 0;
    std::size_t taken = 0;
    while (taken < text.size()) {
        const std::size_t one = escapedSize(text[taken], false);
        if (size + one > bounds.maxOutputBytes) {
            while (taken > 0 && (static_cast<unsigned char>(text[taken]) & 0xC0) == 0x80) {
                --taken;
            }
            break;
        }
        size += one;
        ++taken;
    }
    text.resize(taken);
    appendEscapedText(cleaned.body, text);
    cleaned.text = std::move(text);
}

} // namespace

CleanedMarkup cleanPeerMarkup(std::string_view markup, const PeerContentPlaces& places,
                              const std::vector<MarkupFill>& fills, const MarkupBounds& bounds) {
    if (markup.size() > bounds.maxInputBytes) {
        CleanedMarkup none;
        none.bounded = true;
        return none;
    }
    const std::optional<std::string> nested = withinNesting(markup, bounds.maxInputNesting);
    const std::string_view input = nested ? std::string_view(*nested) : markup;
    CleanedMarkup cleaned;
    {
        const BoundedParse parse(input, bounds.parse);
        const ParseShape parsed = parse.shape();
        if (parse.root() == nullptr) {
            CleanedMarkup rough;
            rough.parsed = parsed;
            showAsText(rough, roughTextOf(markup, bounds.maxTextBytes), bounds);
            return rough;
        }
        cleaned = MarkupCleaner(places, fills, bounds).run(parse.root());
        cleaned.parsed = parsed;
    }
    cleaned.bounded = cleaned.bounded || nested.has_value();
    // Read again as the engine will read it: what it builds must hold the same bounds.
    const MarkupShape engine = shapeOfMarkup(cleaned.body, bounds.parse);
    if (!engine.complete || engine.shape.elements > bounds.maxElements ||
        engine.shape.depth > bounds.maxDepth) {
        std::string text = std::move(cleaned.text);
        showAsText(cleaned, std::move(text), bounds);
    }
    return cleaned;
}

} // namespace html
