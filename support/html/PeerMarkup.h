#pragma once

#include "support/html/BoundedParse.h"
#include "support/html/PeerStyle.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Markup from another person (a rich message), bounded before any engine sees it: parsed by
// an HTML parser as a browser would, cut to an allow-list of elements and attributes, its
// styles cleaned (PeerStyle.h), its depth, element count and size bounded, and written out
// again by us as well-formed HTML. What comes out runs no script, loads nothing but pictures
// from the allowed places, and shows no control that cannot act without script: form fields
// go, a button shows its label as text. Its parse runs within limits of memory and processor
// time (BoundedParse.h); the output is read again as the engine will read it, and its bounds
// hold there.
namespace html {

struct MarkupBounds {
    // Input larger than this is not parsed at all.
    std::size_t maxInputBytes = 256 * 1024;
    // Elements nested deeper than this (the top-level ones at depth 1) give way to their text.
    std::size_t maxDepth = 32;
    // Elements beyond this many are dropped, with what they hold.
    std::size_t maxElements = 4000;
    // The body and the style sheet written out, escaped, never pass this size together.
    std::size_t maxOutputBytes = 512 * 1024;
    // The most of the text kept for previews, copies, search and the log's text mode.
    std::size_t maxTextBytes = 16 * 1024;
    // How deeply the parser is handed nested start tags: past it, start tags are taken out of
    // the input before parsing (the parser's time grows with the square of the nesting).
    std::size_t maxInputNesting = 512;
    // The limits of each parse: the input, and the output read again.
    ParseLimits parse;
    StyleBounds style;
};

// Markup of ours that goes into the first element of a class (the message's name, time and
// badges), in place of what that element held. Trusted: written out as it stands.
struct MarkupFill {
    std::string className;
    std::string html;
};

struct CleanedMarkup {
    // The body's content.
    std::string body;
    // The style sheets' rules, cleaned, for a style element in the head.
    std::string styleSheet;
    // The text it shows, plain: runs of blanks as one space, a line break between blocks;
    // no more than the bound.
    std::string text;
    // Something was cut for a bound (depth, count or size), not only for the allow-list.
    bool bounded = false;
    // The markup could not be read within the parse's limits, or what was written would not
    // read back within the bounds: the body holds the markup's text alone, escaped.
    bool asText = false;
    // What the parse of the input built.
    ParseShape parsed;
};

// The markup (UTF-8), cleaned. Input over the size bound gives empty output, marked bounded.
// Runs on any thread; its cost is bounded by the bounds' parse limits.
[[nodiscard]] CleanedMarkup cleanPeerMarkup(std::string_view markup,
                                            const PeerContentPlaces& places,
                                            const std::vector<MarkupFill>& fills = {},
                                            const MarkupBounds& bounds = {});

} // namespace html
