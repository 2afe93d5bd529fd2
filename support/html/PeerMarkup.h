#pragma once

#include "support/html/PeerStyle.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Markup from another person (a rich message), bounded before any engine sees it: parsed by
// an HTML parser as a browser would, cut to an allow-list of elements and attributes, its
// styles cleaned (PeerStyle.h), its depth, element count and size bounded, and written out
// again by us as well-formed HTML. What comes out runs no script, loads nothing but pictures
// from the allowed places, and submits nothing: forms give way to their fields.
namespace html {

struct MarkupBounds {
    // Input larger than this is not parsed at all.
    std::size_t maxInputBytes = 256 * 1024;
    // Elements nested deeper than this (the top-level ones at depth 1) give way to their text.
    std::size_t maxDepth = 32;
    // Elements beyond this many are dropped, with what they hold.
    std::size_t maxElements = 4000;
    // Once the markup written out reaches this size, nothing more is added.
    std::size_t maxOutputBytes = 512 * 1024;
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
    // Something was cut for a bound (depth, count or size), not only for the allow-list.
    bool bounded = false;
};

// The markup (UTF-8), cleaned. Input over the size bound gives empty output, marked bounded.
[[nodiscard]] CleanedMarkup cleanPeerMarkup(std::string_view markup,
                                            const PeerContentPlaces& places,
                                            const std::vector<MarkupFill>& fills = {},
                                            const MarkupBounds& bounds = {});

} // namespace html
