#pragma once

#include <span>
#include <string_view>

namespace html {

// One named character reference: its text with "&" and ";", and the character it stands for.
struct HTMLEntity {
    std::string_view text;
    char16_t character = 0;
};

// The 252 character entity references of HTML 4.01 and "&apos;", sorted by character.
[[nodiscard]] std::span<const HTMLEntity> HTMLFullEntityTable();

// The markup characters (quote, ampersand, apostrophe, less-than, greater-than) and HTML
// 4.01's special set, sorted by character: what text needs to sit safely in a page.
[[nodiscard]] std::span<const HTMLEntity> HTMLShortEntityTable();

} // namespace html
