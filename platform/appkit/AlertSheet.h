#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform::appkit {

// Shows an alert with plain-text message and informative text and the buttons in order (the
// first is the default; none gives "OK"). With a parent window it is a sheet: modal to that
// window only. The callback gets the index of the button pressed, from the event loop; the
// alert deletes itself afterwards. Returns the alert's window.
QWidget* showAlert(QWidget* sheetParent, const QString& message, const QString& informativeText,
                   const QStringList& buttons, std::function<void(int button)> done);

} // namespace platform::appkit
