#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Styles from another person, cut to what ordinary cards use: an allow-list of properties,
// each value checked token by token (colours, lengths within bounds, keywords, strings, a few
// functions), pictures only from the allowed places, and none of the effects whose cost has no
// bound (filters, blends, masks, animation, 3-D). Nothing is kept as written: what is kept is
// written again by us from the tokens the engine would read, so that no spelling (escapes,
// comments inside names, case, "!important") can carry anything past the checks.
namespace html {

// Where pictures may come from.
struct PeerContentPlaces {
    // The program's own resource scheme ("quorvane-bundle"), lower case, without ":".
    std::string bundleScheme;
    // Hosts ("host" or "host:port") whose pictures may be shown, over http and https.
    std::vector<std::string> pictureHosts;
};

// Whether a picture may be loaded from the address: a data address of a PNG, JPEG, GIF or
// WebP picture, the bundle scheme, or http(s) to one of the hosts.
[[nodiscard]] bool isAllowedPictureURL(std::string_view url, const PeerContentPlaces& places);

// Limits of one message's styles.
struct StyleBounds {
    // Declarations kept in all of a message's style sheets and style attributes together.
    std::size_t maxDeclarations = 4000;
    // Rules kept in all of its style sheets together.
    std::size_t maxRules = 1000;
    // How deeply @media and @supports may nest.
    std::size_t maxRuleNesting = 3;
};

// What is left of a message's budget as its styles are cleaned.
struct StyleBudget {
    std::size_t declarations = 0;
    std::size_t rules = 0;
    explicit StyleBudget(const StyleBounds& bounds)
        : declarations(bounds.maxDeclarations), rules(bounds.maxRules) {}
};

// The declarations of a style attribute that are allowed, written again ("a: b; c: d").
[[nodiscard]] std::string
cleanStyleDeclarations(std::string_view text, const PeerContentPlaces& places, StyleBudget& budget);

// The rules of a style sheet that are allowed, written again: style rules with allowed
// declarations, inside @media and @supports blocks (nested no deeper than the bound); the
// rules of an @layer block are kept as plain rules, and every other at-rule (@import,
// @font-face, @keyframes, @layer statements, ...) goes.
[[nodiscard]] std::string cleanStyleSheet(std::string_view text, const PeerContentPlaces& places,
                                          const StyleBounds& bounds, StyleBudget& budget);

} // namespace html
