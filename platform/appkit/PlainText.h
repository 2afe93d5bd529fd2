#pragma once

#include <QString>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;

namespace platform::appkit {

// Text that comes from the server (nicknames, status messages, failure reasons) reaches
// widgets only through these: labels show it as plain text, never as rich text, and menu and
// button titles escape "&" so that it shows instead of marking a shortcut.

// "&" doubled.
[[nodiscard]] QString escapedTitle(const QString& text);

// A tool tip that shows the text as written. Qt shows a tool tip as rich text whenever
// Qt::mightBeRichText guesses so, and rich text loads the pictures it names (a device or a
// pipe as a picture stops or hangs the program); such text comes back escaped inside a
// paragraph that keeps its spaces and line breaks, any other text unchanged.
[[nodiscard]] QString plainToolTip(const QString& text);

void setPlainText(QLabel& label, const QString& text);
void setPlainTitle(QAbstractButton& button, const QString& text);
void setPlainTitle(QAction& action, const QString& text);
QAction* addPlainAction(QMenu& menu, const QString& text);

} // namespace platform::appkit
