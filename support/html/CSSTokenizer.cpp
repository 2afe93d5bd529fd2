/*
 * Splits CSS text into tokens and writes names, strings and numbers back out as CSS. tokenizeCSS()
 * first decodes the bytes into code points, then a Tokenizer walks them with a single position,
 * pos_, which its consume methods move forward; next() chooses the method from the first code
 * points of the token. Reading past the end yields kEnd, so the methods need no bounds checks of
 * their own. The append functions go the other way and add to a string, escaping code points that
 * could not stand there as written.
 */
#include "support/html/CSSTokenizer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace html {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Above the last code point, 0x10FFFF, so decoded text can never contain it.
constexpr char32_t kEnd = 0xFFFFFFFF;

// The text as code points after the preprocessing browsers do: line breaks become "\n", NUL
// and bytes that are not UTF-8 become U+FFFD.
std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t c = kReplacement;
        std::size_t length = 1;
        if (byte < 0x80) {
            c = byte;
        } else {
            // "need" counts the bytes that must follow the lead byte, and "min" is the smallest
            // value that a sequence of this length may stand for.
            std::size_t need = 0;
            char32_t min = 0;
            if ((byte & 0xE0) == 0xC0) {
                need = 1;
                c = byte & 0x1F;
                min = 0x80;
            } else if ((byte & 0xF0) == 0xE0) {
                need = 2;
                c = byte & 0x0F;
                min = 0x800;
            } else if ((byte & 0xF8) == 0xF0) {
                need = 3;
                c = byte & 0x07;
                min = 0x10000;
            }
            bool valid = need > 0 && i + need < text.size();
            for (std::size_t k = 1; valid && k <= need; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                } else {
                    c = (c << 6) | (next & 0x3F);
                }
            }
            // Refuses values written longer than necessary, surrogates and values beyond Unicode.
            // The bytes C0 AF, for one, come to 0x2F, which is below the minimum of 0x80.
            if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
                valid = false;
            }
            if (valid) {
                length = need + 1;
            } else {
                // The length stays 1, so only the lead byte is replaced and the ones after it are
                // read afresh: E2 82 followed by "a" gives two U+FFFD and then the "a".
                c = kReplacement;
            }
        }
        i += length;
        if (c == 0) {
            c = kReplacement;
        }
        if (c == U'\r') {
            // "\r\n" is one line break, so its second half is passed over here.
            if (i < text.size() && text[i] == '\n') {
                ++i;
            }
            c = U'\n';
        } else if (c == U'\f') {
            c = U'\n';
        }
        out.push_back(c);
    }
    return out;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isHex(char32_t c) {
    return isDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
bool isLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
// kEnd is larger than 0x80 and must be kept out, or consumeName() would go on past the end of the
// text without stopping.
bool isNameStart(char32_t c) {
    return isLetter(c) || (c >= 0x80 && c != kEnd) || c == U'_';
}
bool isName(char32_t c) {
    return isNameStart(c) || isDigit(c) || c == U'-';
}
// Carriage returns and form feeds need no test, as decode() has turned them into "\n".
bool isWhitespace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n';
}
bool isNonPrintable(char32_t c) {
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

class Tokenizer {
public:
    explicit Tokenizer(std::u32string text) : in_(std::move(text)) {}

    std::vector<CSSToken> run() {
        std::vector<CSSToken> tokens;
        for (;;) {
            skipComments();
            if (at(0) == kEnd) {
                return tokens;
            }
            tokens.push_back(next());
        }
    }

private:
    char32_t at(std::size_t k) const { return pos_ + k < in_.size() ? in_[pos_ + k] : kEnd; }

    // The outer loop takes several comments in a row. One that is never closed runs to the end of
    // the text.
    void skipComments() {
        while (at(0) == U'/' && at(1) == U'*') {
            pos_ += 2;
            while (at(0) != kEnd && !(at(0) == U'*' && at(1) == U'/')) {
                ++pos_;
            }
            if (at(0) != kEnd) {
                pos_ += 2;
            }
        }
    }

    // A backslash at the very end counts as an escape, since kEnd is not a line break;
    // consumeEscape() then gives U+FFFD.
    static bool validEscape(char32_t a, char32_t b) { return a == U'\\' && b != U'\n'; }
    // Looks ahead from position k without moving. A hyphen starts an identifier only with
    // something fitting behind it: "-a" and "--" do, "-" and "-5" do not.
    bool startsIdentifier(std::size_t k) const {
        const char32_t a = at(k);
        if (a == U'-') {
            return isNameStart(at(k + 1)) || at(k + 1) == U'-' || validEscape(at(k + 1), at(k + 2));
        }
        if (isNameStart(a)) {
            return true;
        }
        return validEscape(a, at(k + 1));
    }
    // Needs up to three code points: "+.5" starts a number, while "+." and a lone "." do not.
    bool startsNumber(std::size_t k) const {
        const char32_t a = at(k);
        if (a == U'+' || a == U'-') {
            return isDigit(at(k + 1)) || (at(k + 1) == U'.' && isDigit(at(k + 2)));
        }
        if (a == U'.') {
            return isDigit(at(k + 1));
        }
        return isDigit(a);
    }

    // After the backslash.
    char32_t consumeEscape() {
        const char32_t c = at(0);
        if (c == kEnd) {
            return kReplacement;
        }
        if (isHex(c)) {
            char32_t value = 0;
            // At most six digits belong to the escape, so the value cannot exceed 0xFFFFFF and the
            // shift by 16 cannot overflow.
            for (int n = 0; n < 6 && isHex(at(0)); ++n) {
                const char32_t h = at(0);
                value = value * 16 +
                        (isDigit(h) ? h - U'0' : (h >= U'a' ? h - U'a' + 10 : h - U'A' + 10));
                ++pos_;
            }
            // One whitespace after the digits ends the escape and belongs to it: "\41 b" reads as
            // "Ab", whereas "\41b" is the single code point U+041B.
            if (isWhitespace(at(0))) {
                ++pos_;
            }
            if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
                return kReplacement;
            }
            return value;
        }
        ++pos_;
        return c;
    }

    // Stops in front of the first code point that cannot continue a name. The result is empty when
    // none stands here, so callers check first.
    std::u32string consumeName() {
        std::u32string name;
        for (;;) {
            const char32_t c = at(0);
            if (isName(c)) {
                name.push_back(c);
                ++pos_;
            } else if (validEscape(c, at(1))) {
                ++pos_;
                name.push_back(consumeEscape());
            } else {
                return name;
            }
        }
    }

    // A number's sign, when one stands here.
    void takeSign(std::string& repr) {
        if (at(0) == U'+' || at(0) == U'-') {
            repr.push_back(static_cast<char>(at(0)));
            ++pos_;
        }
    }

    void takeDigits(std::string& repr) {
        while (isDigit(at(0))) {
            repr.push_back(static_cast<char>(at(0)));
            ++pos_;
        }
    }

    // Collects the number's text as ASCII and converts it in one go. Callers have checked
    // startsNumber(), so at least one digit is there.
    void consumeNumber(CSSToken& token) {
        std::string repr;
        bool integer = true;
        takeSign(repr);
        takeDigits(repr);
        // The point belongs to the number only with a digit behind it: "1." is the number 1
        // followed by a delimiter.
        if (at(0) == U'.' && isDigit(at(1))) {
            integer = false;
            repr.push_back('.');
            ++pos_;
            takeDigits(repr);
        }
        // An "e" starts an exponent only when digits follow, with or without a sign. "1e3" is 1000
        // and not marked as an integer, while "1em" leaves the "em" to become the unit.
        if ((at(0) == U'e' || at(0) == U'E') &&
            (isDigit(at(1)) || ((at(1) == U'+' || at(1) == U'-') && isDigit(at(2))))) {
            integer = false;
            repr.push_back('e');
            ++pos_;
            takeSign(repr);
            takeDigits(repr);
        }
        double value = 0;
        const char* begin = repr.data();
        // from_chars takes a leading minus but no plus, so the plus is stepped over.
        if (!repr.empty() && repr[0] == '+') {
            ++begin;
        }
        const auto result = std::from_chars(begin, repr.data() + repr.size(), value);
        if (result.ec != std::errc()) {
            // Out of range: a number no bound admits.
            value = HUGE_VAL;
        }
        token.number = value;
        token.isInteger = integer;
        // Kept apart because the value alone does not tell "+5" from "5".
        token.explicitPlus = !repr.empty() && repr[0] == '+';
    }

    // What follows directly decides the type: "10px" is a dimension with number 10 and value "px",
    // "50%" a percentage with number 50, "7" a plain number.
    CSSToken consumeNumeric() {
        CSSToken token;
        consumeNumber(token);
        if (startsIdentifier(0)) {
            token.type = CSSTokenType::Dimension;
            token.value = consumeName();
        } else if (at(0) == U'%') {
            ++pos_;
            token.type = CSSTokenType::Percentage;
        } else {
            token.type = CSSTokenType::Number;
        }
        return token;
    }

    // Skips the rest of a broken address up to and including its closing parenthesis, so that
    // tokens resume after it. Escapes are taken whole; the parenthesis in "\)" does not end it.
    void consumeBadUrlRemnants() {
        for (;;) {
            const char32_t c = at(0);
            if (c == kEnd) {
                return;
            }
            ++pos_;
            if (c == U')') {
                return;
            }
            if (validEscape(c, at(0))) {
                consumeEscape();
            }
        }
    }

    // Starts behind "url(" and reads an address without quotes. The end of the text closes it like
    // a parenthesis. A BadUrl token keeps in its value whatever was read before the fault.
    CSSToken consumeUrl() {
        CSSToken token;
        token.type = CSSTokenType::Url;
        while (isWhitespace(at(0))) {
            ++pos_;
        }
        for (;;) {
            const char32_t c = at(0);
            if (c == kEnd) {
                return token;
            }
            ++pos_;
            if (c == U')') {
                return token;
            }
            // Whitespace may stand only before the closing parenthesis: "url(a )" is an address,
            // "url(a b)" is a bad one.
            if (isWhitespace(c)) {
                while (isWhitespace(at(0))) {
                    ++pos_;
                }
                if (at(0) == U')' || at(0) == kEnd) {
                    if (at(0) == U')') {
                        ++pos_;
                    }
                    return token;
                }
                consumeBadUrlRemnants();
                token.type = CSSTokenType::BadUrl;
                return token;
            }
            if (c == U'"' || c == U'\'' || c == U'(' || isNonPrintable(c)) {
                consumeBadUrlRemnants();
                token.type = CSSTokenType::BadUrl;
                return token;
            }
            if (c == U'\\') {
                if (validEscape(c, at(0))) {
                    token.value.push_back(consumeEscape());
                } else {
                    // Here the backslash stands before a line break, which is no escape.
                    consumeBadUrlRemnants();
                    token.type = CSSTokenType::BadUrl;
                    return token;
                }
                continue;
            }
            token.value.push_back(c);
        }
    }

    CSSToken consumeIdentLike() {
        CSSToken token;
        token.value = consumeName();
        // The name is compared after its escapes are resolved and without regard to case, so
        // "URL(" and "\75rl(" are addresses as well.
        if (asciiLower(token.value) == "url" && at(0) == U'(') {
            ++pos_;
            // Leaves at most one whitespace, so the position stays in front of it when a quote
            // follows. A quoted address becomes a function token, then whitespace if there was
            // one, then a string.
            while (isWhitespace(at(0)) && isWhitespace(at(1))) {
                ++pos_;
            }
            const char32_t c = isWhitespace(at(0)) ? at(1) : at(0);
            if (c == U'"' || c == U'\'') {
                token.type = CSSTokenType::Function;
                return token;
            }
            return consumeUrl();
        }
        if (at(0) == U'(') {
            ++pos_;
            token.type = CSSTokenType::Function;
            return token;
        }
        token.type = CSSTokenType::Ident;
        return token;
    }

    // The opening quote is already consumed. A string still open at the end of the text counts as
    // complete.
    CSSToken consumeString(char32_t quote) {
        CSSToken token;
        token.type = CSSTokenType::String;
        for (;;) {
            const char32_t c = at(0);
            if (c == kEnd) {
                return token;
            }
            ++pos_;
            if (c == quote) {
                return token;
            }
            if (c == U'\n') {
                // The line break is handed back, so it comes out as a whitespace token after the
                // bad string.
                --pos_;
                token.type = CSSTokenType::BadString;
                return token;
            }
            if (c == U'\\') {
                // A backslash as the last code point adds nothing; the next turn sees the end and
                // returns the string.
                if (at(0) == kEnd) {
                    continue;
                }
                // A backslash before a line break continues the string on the next line, and
                // neither of the two enters the value.
                if (at(0) == U'\n') {
                    ++pos_;
                    continue;
                }
                token.value.push_back(consumeEscape());
                continue;
            }
            token.value.push_back(c);
        }
    }

    CSSToken simple(CSSTokenType type, std::size_t length = 1) {
        pos_ += length;
        CSSToken token;
        token.type = type;
        return token;
    }

    CSSToken delim() {
        CSSToken token;
        token.type = CSSTokenType::Delim;
        token.delim = at(0);
        ++pos_;
        return token;
    }

    // Called only when the text is not at its end and no comment starts here. Cases that fit
    // nothing else end in delim(), which takes one code point and so keeps run() moving.
    CSSToken next() {
        const char32_t c = at(0);
        if (isWhitespace(c)) {
            while (isWhitespace(at(0))) {
                ++pos_;
            }
            CSSToken token;
            token.type = CSSTokenType::Whitespace;
            return token;
        }
        switch (c) {
        case U'"':
        case U'\'':
            ++pos_;
            return consumeString(c);
        case U'#':
            if (isName(at(1)) || validEscape(at(1), at(2))) {
                ++pos_;
                CSSToken token;
                token.type = CSSTokenType::Hash;
                // Asked before consumeName() moves the position. "#abc" could be an identifier,
                // "#123" could not.
                token.hashIsIdentifier = startsIdentifier(0);
                token.value = consumeName();
                return token;
            }
            return delim();
        case U'(':
            return simple(CSSTokenType::OpenParen);
        case U')':
            return simple(CSSTokenType::CloseParen);
        case U'[':
            return simple(CSSTokenType::OpenSquare);
        case U']':
            return simple(CSSTokenType::CloseSquare);
        case U'{':
            return simple(CSSTokenType::OpenCurly);
        case U'}':
            return simple(CSSTokenType::CloseCurly);
        case U',':
            return simple(CSSTokenType::Comma);
        case U':':
            return simple(CSSTokenType::Colon);
        case U';':
            return simple(CSSTokenType::Semicolon);
        case U'+':
        case U'.':
            if (startsNumber(0)) {
                return consumeNumeric();
            }
            return delim();
        case U'-':
            if (startsNumber(0)) {
                return consumeNumeric();
            }
            // Has to come before the identifier test, because "--" also starts an identifier and
            // "-->" would be read as the name "--" and a delimiter.
            if (at(1) == U'-' && at(2) == U'>') {
                return simple(CSSTokenType::CDC, 3);
            }
            if (startsIdentifier(0)) {
                return consumeIdentLike();
            }
            return delim();
        case U'<':
            if (at(1) == U'!' && at(2) == U'-' && at(3) == U'-') {
                return simple(CSSTokenType::CDO, 4);
            }
            return delim();
        case U'@':
            // Looks from the code point after the "@", which is consumed only once a name is known
            // to follow.
            if (startsIdentifier(1)) {
                ++pos_;
                CSSToken token;
                token.type = CSSTokenType::AtKeyword;
                token.value = consumeName();
                return token;
            }
            return delim();
        case U'\\':
            if (validEscape(c, at(1))) {
                return consumeIdentLike();
            }
            return delim();
        default:
            break;
        }
        if (isDigit(c)) {
            return consumeNumeric();
        }
        if (isNameStart(c)) {
            return consumeIdentLike();
        }
        return delim();
    }

    std::u32string in_;
    std::size_t pos_ = 0;
};

// The space at the end closes the escape, so a hex digit coming next is not drawn into it: "&b" in
// a string becomes "\26 b". With at most eight digits the text fits the buffer.
void appendHexEscape(std::string& out, char32_t c) {
    std::array<char, 16> buffer{};
    const int n = std::snprintf(buffer.data(), buffer.size(), "\\%x ", static_cast<unsigned>(c));
    out.append(buffer.data(), static_cast<std::size_t>(n));
}

} // namespace

std::vector<CSSToken> tokenizeCSS(std::string_view text) {
    return Tokenizer(decode(text)).run();
}

// Splits each code point into groups of six bits from the low end, with the lead byte telling the
// length: U+20AC becomes E2 82 AC.
void appendUTF8(std::string& out, std::u32string_view text) {
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

void appendCSSIdentifier(std::string& out, std::u32string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char32_t c = name[i];
        // A digit cannot stay as written at the start or right behind a leading hyphen, where it
        // would begin a number: "1a" becomes "\31 a", and "-1" becomes "-" followed by "\31 ".
        const bool plain = isLetter(c) || c == U'_' || c == U'-' ||
                           (isDigit(c) && !(i == 0 || (i == 1 && name[0] == U'-'))) ||
                           (c >= 0x80 && c != 0xFFFD);
        // A lone "-" or a "--" start stays a name only as written; anything else is escaped.
        if (plain && !(c == U'-' && i == 0 && name.size() == 1)) {
            appendUTF8(out, name.substr(i, 1));
        } else {
            appendHexEscape(out, c);
        }
    }
}

// Unlike appendCSSIdentifier(), this lets digits and hyphens stand at any place, so "123" stays
// "123". The result may therefore not read back as an identifier.
void appendCSSName(std::string& out, std::u32string_view name) {
    for (const char32_t c : name) {
        if (isName(c) && c != 0xFFFD) {
            appendUTF8(out, std::u32string_view(&c, 1));
        } else {
            appendHexEscape(out, c);
        }
    }
}

void appendCSSString(std::string& out, std::u32string_view text) {
    out.push_back('"');
    for (const char32_t c : text) {
        // A raw quote would end the string, a line break would spoil it and a backslash would
        // start an escape. The characters <, > and & are escaped too, so the output never contains
        // them as such.
        if (c == U'"' || c == U'\\' || c == U'<' || c == U'>' || c == U'&' || c < 0x20 ||
            c == 0x7F) {
            appendHexEscape(out, c);
        } else {
            appendUTF8(out, std::u32string_view(&c, 1));
        }
    }
    out.push_back('"');
}

void appendCSSNumber(std::string& out, double number, bool isInteger) {
    std::array<char, 64> buffer{};
    // Below 1e15 a double holds whole numbers exactly and the conversion to long long cannot
    // overflow.
    if (isInteger && std::fabs(number) < 1e15) {
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          static_cast<long long>(number));
        out.append(buffer.data(), result.ptr);
        return;
    }
    // Fixed notation keeps exponents out of the output, and four decimals are always written, so a
    // point is there to stop the trimming below: 100 becomes "100.0000", then "100." and then
    // "100", while 0.5 ends as "0.5".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                      std::chars_format::fixed, 4);
    if (result.ec != std::errc{}) {
        // Too long to write out in full (1e300): no value of a card needs it.
        out += '0';
        return;
    }
    std::string text(buffer.data(), result.ptr);
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    if (text.empty() || text == "-") {
        text = "0";
    }
    out += text;
}

// Gives one character for each code point and folds only A to Z. Everything beyond ASCII becomes
// "?", so such a name cannot match a keyword made of letters and hyphens.
std::string asciiLower(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c >= U'A' && c <= U'Z') {
            out.push_back(static_cast<char>(c - U'A' + U'a'));
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

} // namespace html
