#pragma once

#include "ui/quorvane/shell/KeyRouting.h"

#include <QString>

namespace lists {

// Characters of the keys that have no text of their own, as type-to-search reads them: the
// arrows, F1 to F12 and the movement keys in the private-use range from U+F700, Delete
// (backspace) 127, Escape 27, Tab 9, Return 13, Enter 3.
inline constexpr char16_t kUpArrowCharacter = 0xF700;
inline constexpr char16_t kF1Character = 0xF704;
inline constexpr char16_t kForwardDeleteCharacter = 0xF728;
inline constexpr char16_t kHomeCharacter = 0xF729;
inline constexpr char16_t kEndCharacter = 0xF72B;
inline constexpr char16_t kPageUpCharacter = 0xF72C;
inline constexpr char16_t kPageDownCharacter = 0xF72D;
inline constexpr char16_t kDeleteCharacter = 127;

// The characters of a key press: the mapped character for the keys above, else the key's
// text, or nothing for a key whose text is only control characters (Ctrl with a letter).
[[nodiscard]] QString charactersOfKey(const shell::KeyInput& key);

// The term without its last character: a surrogate pair goes as a whole.
[[nodiscard]] QString removingLastCharacter(const QString& term);

} // namespace lists
