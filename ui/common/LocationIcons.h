#pragma once

#include <QImage>

namespace ui {

// Country flags, cut from the program's strip of flags.
class LocationIcons final {
public:
    LocationIcons() = delete;

    // The flag of a two-letter country code; null for a code outside the flag table.
    [[nodiscard]] static QImage flagImage(const char* code);
};

} // namespace ui
