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

void setPlainText(QLabel& label, const QString& text);
void setPlainTitle(QAbstractButton& button, const QString& text);
void setPlainTitle(QAction& action, const QString& text);
QAction* addPlainAction(QMenu& menu, const QString& text);

} // namespace platform::appkit
