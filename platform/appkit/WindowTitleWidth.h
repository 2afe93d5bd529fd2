#pragma once

#include <QString>

class QWidget;

namespace platform::appkit {

// The title that the desktop shows for the window: its own title followed by the
// application's name, or the application's name alone when it has none.
[[nodiscard]] QString shownWindowTitle(const QWidget& window);

// How wide a window must be for the window manager to show its whole title: the shown title
// in a bold title-bar font, and room for the frame's icon and buttons. Small windows (alerts,
// sheets) otherwise get a title cut down to a few letters.
[[nodiscard]] int widthForWholeTitle(const QWidget& window);

} // namespace platform::appkit
