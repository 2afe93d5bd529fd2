#pragma once

// What the end-to-end tests that drive the whole program read off its windows. Header-only:
// the programs that include it link the program's library.

#include "platform/appkit/ElidedLabel.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/StatusBarWidget.h"

#include <QString>
#include <QWidget>

namespace qvtest {

// The sign-in and account window, while the program has one.
inline QWidget* accountWindow(const app::QuorvaneProgram& program) {
    const shell::ServiceEditWindow* controller =
        program.shell().delegate().editServiceWindowController();
    return controller == nullptr
               ? nullptr
               : const_cast<QWidget*>(static_cast<const QWidget*>(controller->windowHandle()));
}

// The status bar's title in full (empty before the main window stands).
inline QString statusTitle(const app::QuorvaneProgram& program) {
    const shell::MainWindow* const main = program.shell().host().mainWindow();
    return main == nullptr ? QString() : main->statusBar()->titleView()->fullText();
}

} // namespace qvtest
