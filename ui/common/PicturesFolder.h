#pragma once

#include <QString>

namespace ui {

// Where a dialog that opens a picture starts: the user's pictures folder where it exists,
// else the home folder (never the program's working folder).
[[nodiscard]] QString picturesFolder();

} // namespace ui
