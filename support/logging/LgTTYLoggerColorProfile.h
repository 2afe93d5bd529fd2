#pragma once

#include "support/logging/LgTTYColorTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The colours of the lines of some flags and a context (or of a tag), with the escape
// sequences that write them in the logger's colour mode.
class LgTTYLoggerColorProfile final {
public:
    // A missing colour writes no code.
    LgTTYLoggerColorProfile(const std::optional<LgColor>& foreground,
                            const std::optional<LgColor>& background, int mask, int context,
                            LgTTYColorMode mode);

    [[nodiscard]] int mask() const noexcept { return mask_; }
    [[nodiscard]] int context() const noexcept { return context_; }
    [[nodiscard]] const std::string& fgCode() const noexcept { return fgCode_; }
    [[nodiscard]] const std::string& bgCode() const noexcept { return bgCode_; }
    [[nodiscard]] const std::string& resetCode() const noexcept { return resetCode_; }
    [[nodiscard]] std::size_t fgCodeIndex() const noexcept { return fgCodeIndex_; }
    [[nodiscard]] std::size_t bgCodeIndex() const noexcept { return bgCodeIndex_; }

    [[nodiscard]] std::string description() const;

private:
    int mask_ = 0;
    int context_ = 0;
    std::uint8_t fg_r = 0;
    std::uint8_t fg_g = 0;
    std::uint8_t fg_b = 0;
    std::uint8_t bg_r = 0;
    std::uint8_t bg_g = 0;
    std::uint8_t bg_b = 0;
    std::size_t fgCodeIndex_ = 0;
    std::size_t bgCodeIndex_ = 0;
    std::string fgCodeRaw_;
    std::string bgCodeRaw_;
    std::string fgCode_;
    std::string bgCode_;
    std::string resetCode_;
};
