/*
 * Builds the lookup tables that turn a wanted colour into the escape code of the closest one a
 * terminal can show. Each table is filled once, on first use, appending the two codes and the RGB
 * value of an entry together, so that one index serves all three lists. A colour profile picks its
 * table with forMode, searches it with codeIndexForColor and reads the codes at the index it gets
 * back.
 */
#include "support/logging/LgTTYColorTable.h"

#include <cassert>
#include <cmath>
#include <cstdio>

namespace {

LgTTYColorTable makeSixteen() {
    LgTTYColorTable table;
    static constexpr const char* kForeground[16] = {
        "30m",   "31m",   "32m",   "33m",   "34m",   "35m",   "36m",   "37m",
        "1;30m", "1;31m", "1;32m", "1;33m", "1;34m", "1;35m", "1;36m", "1;37m"};
    static constexpr const char* kBackground[16] = {
        "40m",   "41m",   "42m",   "43m",   "44m",   "45m",   "46m",   "47m",
        "1;40m", "1;41m", "1;42m", "1;43m", "1;44m", "1;45m", "1;46m", "1;47m"};
    static constexpr std::array<std::uint8_t, 3> kColors[16] = {
        {0, 0, 0},       {194, 54, 33},  {37, 188, 36},  {173, 173, 39},
        {73, 46, 225},   {211, 56, 211}, {51, 187, 200}, {203, 204, 205},
        {129, 131, 131}, {252, 57, 31},  {49, 231, 34},  {234, 236, 35},
        {88, 51, 255},   {249, 53, 248}, {20, 240, 240}, {233, 235, 235}};
    for (int i = 0; i < 16; ++i) {
        table.foregroundCodes.emplace_back(kForeground[i]);
        table.backgroundCodes.emplace_back(kBackground[i]);
        table.colors.push_back(kColors[i]);
    }
    return table;
}

// The usual 6x6x6 cube and grey ramp; a few entries (corners of the cube, ends of the ramp)
// carry the colours that terminals really show for them.
std::array<std::uint8_t, 3> paletteColor(int number) {
    // These numbers also fall in the cube or the ramp, so they must be picked out before the
    // arithmetic below: 196 would otherwise come out as 255,0,0.
    switch (number) {
    case 16:
        return {47, 49, 49};
    case 17:
        return {60, 42, 144};
    case 21:
        return {88, 51, 255};
    case 22:
        return {42, 128, 37};
    case 124:
        return {214, 57, 30};
    case 196:
        return {255, 61, 30};
    case 231:
        return {254, 255, 255};
    default:
        break;
    }
    if (number >= 232) {
        // From 52,53,53 at 232 to 240,242,242 at 255: steps of about 8.
        const int step = number - 232;
        // Adding 11, about half of 23, rounds to the nearest value: 243 is step 11, which gives 52
        // + 2079 / 23 = 142 for red.
        const auto red = static_cast<std::uint8_t>(52 + (step * (240 - 52) + 11) / 23);
        const auto other = static_cast<std::uint8_t>(53 + (step * (242 - 53) + 11) / 23);
        return {red, other, other};
    }
    static constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    // Needs a number of at least 16, or the index turns negative. 208 gives cube 192 and so levels
    // 5, 2 and 0: 255,135,0.
    const int cube = number - 16;
    return {kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]};
}

LgTTYColorTable makePalette() {
    LgTTYColorTable table;
    char code[16];
    // Palette number n lands at index n - 16, so an index into this table is not itself a palette
    // number.
    for (int number = 16; number <= 255; ++number) {
        std::snprintf(code, sizeof code, "38;5;%dm", number);
        table.foregroundCodes.emplace_back(code);
        std::snprintf(code, sizeof code, "48;5;%dm", number);
        table.backgroundCodes.emplace_back(code);
        table.colors.push_back(paletteColor(number));
    }
    return table;
}

} // namespace

const LgTTYColorTable& LgTTYColorTable::sixteenColors() {
    static const LgTTYColorTable table = makeSixteen();
    return table;
}

const LgTTYColorTable& LgTTYColorTable::paletteColors() {
    static const LgTTYColorTable table = makePalette();
    return table;
}

const LgTTYColorTable& LgTTYColorTable::forMode(LgTTYColorMode mode) {
    static const LgTTYColorTable empty;
    switch (mode) {
    case LgTTYColorMode::colorTerminal16:
        return sixteenColors();
    case LgTTYColorMode::colorTerminal256:
        return paletteColors();
    default:
        return empty;
    }
}

std::size_t LgTTYColorTable::codeIndexForColor(const LgColor& color) const {
    assert(foregroundCodes.size() == colors.size() && backgroundCodes.size() == colors.size() &&
           "Invalid colors/codes array(s)");
    // Larger than any distance between colours in 0..1 (at most the square root of 3), so the
    // first entry always replaces it. An empty table leaves index 0, which must not be used to
    // read a code.
    double bestDistance = 100.0;
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const double red = colors[i][0] / 255.0 - color.red;
        const double green = colors[i][1] / 255.0 - color.green;
        const double blue = colors[i][2] / 255.0 - color.blue;
        const double distance = std::sqrt(red * red + green * green + blue * blue);
        // For 214,57,30 among the sixteen, entry 1 (194,54,33) is off by 20,3,3 and beats entry 9
        // (252,57,31), off by 38,0,1; the result is index 1, code "31m".
        if (distance < bestDistance) {
            bestDistance = distance;
            bestIndex = i;
        }
    }
    return bestIndex;
}
