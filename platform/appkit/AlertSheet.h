#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform::appkit {

// What an alert's picture says. An ordinary alert shows the application's icon, as the
// desktop's own alerts do, and lets its text speak; only an alert that is a warning or
// reports a critical failure shows that sign.
enum class AlertStyle { Informational, Warning, Critical };

// Alerts are at least this wide, so that short texts do not wrap word by word.
inline constexpr int kAlertMinimumWidth = 340;

// Shows an alert with plain-text message and informative text and the buttons in order (the
// one at `defaultButton` is the default; none gives "OK"). With a parent window it is a sheet:
// modal to that window only. The callback gets the index of the button pressed, from the event
// loop; the alert deletes itself afterwards. An informational alert shows the application icon
// given (else the application's window icon). The alert is wide enough for its whole title. Returns
// the alert's window.
QWidget* showAlert(QWidget* sheetParent, const QString& message, const QString& informativeText,
                   const QStringList& buttons, std::function<void(int button)> done,
                   AlertStyle style = AlertStyle::Informational,
                   const QIcon& applicationIcon = QIcon(), int defaultButton = 0);

} // namespace platform::appkit
