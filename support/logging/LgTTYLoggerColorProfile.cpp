/*
 * Turns an optional foreground and background into ready-made escape sequences, once, when the
 * profile is built, so that logging a line only has to copy references. The mode decides the
 * notation: a colour terminal gets the code of the nearest table entry, the debugger console the
 * exact components, and mode none leaves the sequences empty.
 */
#include "support/logging/LgTTYLoggerColorProfile.h"

#include <cstdio>

namespace {

std::uint8_t component(double value) {
    // The component in 0..1 times 255, truncated; out-of-range values are clamped.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 1.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(value * 255.0);
}

} // namespace

LgTTYLoggerColorProfile::LgTTYLoggerColorProfile(const std::optional<LgColor>& foreground,
                                                 const std::optional<LgColor>& background, int mask,
                                                 int context, LgTTYColorMode mode)
    : mask_(mask), context_(context) {
    if (foreground) {
        fg_r = component(foreground->red);
        fg_g = component(foreground->green);
        fg_b = component(foreground->blue);
    }
    if (background) {
        bg_r = component(background->red);
        bg_g = component(background->green);
        bg_b = component(background->blue);
    }
    const LgTTYColorTable& table = LgTTYColorTable::forMode(mode);
    char code[32];
    switch (mode) {
    case LgTTYColorMode::colorTerminal16:
    case LgTTYColorMode::colorTerminal256:
        if (foreground) {
            // The default red 214,57,30 equals palette entry 124, so in 256-colour mode the index
            // is 108 and the raw code "38;5;124m". The index stays 0 without a colour, which looks
            // the same as a match on the first entry.
            fgCodeIndex_ = table.codeIndexForColor(*foreground);
            fgCodeRaw_ = table.foregroundCodes[fgCodeIndex_];
            fgCode_ = "\x1b[" + fgCodeRaw_;
        }
        if (background) {
            bgCodeIndex_ = table.codeIndexForColor(*background);
            bgCodeRaw_ = table.backgroundCodes[bgCodeIndex_];
            bgCode_ = "\x1b[" + bgCodeRaw_;
        }
        // Set even when both colours are missing.
        resetCode_ = "\x1b[0m";
        break;
    case LgTTYColorMode::debuggerConsole:
        if (foreground) {
            // The table is empty in this mode, so the code comes from the components and the raw
            // code stays empty. The longest result has 16 characters and fits the buffer.
            std::snprintf(code, sizeof code, "\x1b%sfg%u,%u,%u;", "[", unsigned{fg_r},
                          unsigned{fg_g}, unsigned{fg_b});
            fgCode_ = code;
        }
        if (background) {
            std::snprintf(code, sizeof code, "\x1b%sbg%u,%u,%u;", "[", unsigned{bg_r},
                          unsigned{bg_g}, unsigned{bg_b});
            bgCode_ = code;
        }
        resetCode_ = "\x1b[;";
        break;
    case LgTTYColorMode::none:
        break;
    }
}

std::string LgTTYLoggerColorProfile::description() const {
    char text[256];
    // Prints the raw codes, without ESC "[", so that showing the description doesn't recolour the
    // terminal. In debugger mode they read "(null)" even with colours set.
    std::snprintf(text, sizeof text,
                  "<LgTTYLoggerColorProfile: %p mask:%i ctxt:%i fg:%u,%u,%u bg:%u,%u,%u "
                  "fgCode:%s bgCode:%s>",
                  static_cast<const void*>(this), mask_, context_, unsigned{fg_r}, unsigned{fg_g},
                  unsigned{fg_b}, unsigned{bg_r}, unsigned{bg_g}, unsigned{bg_b},
                  fgCodeRaw_.empty() ? "(null)" : fgCodeRaw_.c_str(),
                  bgCodeRaw_.empty() ? "(null)" : bgCodeRaw_.c_str());
    return text;
}
