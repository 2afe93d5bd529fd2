#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the terminal logger writes colours, chosen once from the environment.
enum class LgTTYColorMode {
    none,
    colorTerminal16,  // TERM contains "color"
    colorTerminal256, // TERM contains "color" and "256"
    debuggerConsole,  // TERM unset, "XcodeColors" is "YES"
};

// A colour with components in 0..1.
struct LgColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

// The colours a colour terminal shows, with their escape codes (without the leading ESC "["),
// in three parallel lists of equal length.
struct LgTTYColorTable {
    std::vector<std::string> foregroundCodes;
    std::vector<std::string> backgroundCodes;
    std::vector<std::array<std::uint8_t, 3>> colors;

    // The 16 standard colours, or the 240 palette entries 16 to 255.
    [[nodiscard]] static const LgTTYColorTable& sixteenColors();
    [[nodiscard]] static const LgTTYColorTable& paletteColors();
    // The table of a mode; an empty one outside the colour-terminal modes.
    [[nodiscard]] static const LgTTYColorTable& forMode(LgTTYColorMode mode);

    // The index of the nearest colour by distance in RGB; the first of equally near ones wins.
    [[nodiscard]] std::size_t codeIndexForColor(const LgColor& color) const;
};
