#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A tokenizer for style sheets and style attributes as browsers read them: escapes are
// decoded, comments dropped, strings and URLs read whole, so that what a check sees is what
// the engine would see. Serialising writes the tokens back in a spelling of our own.
namespace html {

enum class CSSTokenType : unsigned char {
    Ident,
    Function, // the name; the "(" is implied
    AtKeyword,
    Hash,
    String,
    BadString,
    Url,
    BadUrl,
    Delim,
    Number,
    Percentage,
    Dimension,
    Whitespace,
    CDO,
    CDC,
    Colon,
    Semicolon,
    Comma,
    OpenSquare,
    CloseSquare,
    OpenParen,
    CloseParen,
    OpenCurly,
    CloseCurly,
};

struct CSSToken {
    CSSTokenType type = CSSTokenType::Delim;
    // Ident, function or at-keyword name, hash name, string or URL contents, dimension unit:
    // code points, escapes decoded.
    std::u32string value;
    char32_t delim = 0;
    double number = 0;
    bool isInteger = false;
    // The number was written with a "+" (which An+B reads).
    bool explicitPlus = false;
    // A hash whose name would be an identifier ("#id" rather than "#0a").
    bool hashIsIdentifier = false;
};

// The tokens of the UTF-8 text (bytes that are not UTF-8 read as U+FFFD), comments dropped.
[[nodiscard]] std::vector<CSSToken> tokenizeCSS(std::string_view text);

// The code points as an identifier that reads back as the same code points: every character
// that may not stand in a name is written as a hexadecimal escape.
void appendCSSIdentifier(std::string& out, std::u32string_view name);
// The code points as the name of a hash ("#" not included): name characters as they are,
// others escaped.
void appendCSSName(std::string& out, std::u32string_view name);
// The code points as a double-quoted string; quotes, backslashes, line breaks and "<" are
// escaped, so that the result can stand inside a style element or an attribute.
void appendCSSString(std::string& out, std::u32string_view text);
// A number in plain decimal notation.
void appendCSSNumber(std::string& out, double number, bool isInteger);
// The code points as UTF-8.
void appendUTF8(std::string& out, std::u32string_view text);

// ASCII lower case of the code points, as a byte string (others become '?').
[[nodiscard]] std::string asciiLower(std::u32string_view text);

} // namespace html
