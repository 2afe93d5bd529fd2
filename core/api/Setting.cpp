/*
 * Keeps a named value in step with the user defaults: setters change the value first, then Save
 * writes its text under the key that Load reads.
 */
#include "core/api/Setting.h"

#include "platform/foundation/UserDefaults.h"

namespace vexilon {

Setting& Setting::SetInt(int value) {
    Variant::SetInt(value);
    Save();
    return *this;
}

Setting& Setting::SetInt64(long long value) {
    Variant::SetInt64(value);
    Save();
    return *this;
}

Setting& Setting::SetString(const char* text) {
    Variant::SetString(text);
    Save();
    return *this;
}

void Setting::Load() {
    if (Name().empty()) {
        return;
    }
    // With nothing stored, the current value stays as it is.
    if (auto stored = platform::UserDefaults::standard().stringForKey(Key())) {
        Replace(std::move(*stored));
    }
}

void Setting::Save() {
    if (!Name().empty()) {
        platform::UserDefaults::standard().setString(Key(), Text());
    }
}

} // namespace vexilon
