#pragma once

#include "core/api/Variant.h"

#include <string>

namespace vexilon {

// A variable that is also kept in the user defaults under "vexilon." followed by its
// name, as text, so that it survives a restart.
class Setting final : public Variant {
public:
    // The text is the setting's default until Load finds a stored value.
    explicit Setting(std::string name, std::string text = std::string())
        : Variant(std::move(name), std::move(text)) {}

    // Set, then save, whether or not the text changed.
    Setting& SetInt(int value) override;
    Setting& SetInt64(long long value) override;
    Setting& SetString(const char* text) override;

    // Takes the stored text, when there is one, without announcing it.
    void Load();
    // Stores the text in the user defaults; the file is written in the store's own time.
    void Save();

    [[nodiscard]] std::string Key() const { return "vexilon." + Name(); }
};

} // namespace vexilon
