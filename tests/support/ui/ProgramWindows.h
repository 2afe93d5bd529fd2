#pragma once

// What the end-to-end tests that drive the whole program read off its windows. Header-only:
// the programs that include it link the program's library.

#include "platform/appkit/ElidedLabel.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/StatusBarWidget.h"

#include "tests/support/RunEvents.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QTest>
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

// Types the account into the sign-in window's own fields once the window shows and presses
// Sign In; true once the status bar says the user is online.
[[nodiscard]] inline bool signInThroughTheWindow(const app::QuorvaneProgram& program,
                                                 const QString& user, const QString& password) {
    if (!runEventsUntil([&program] {
            QWidget* window = accountWindow(program);
            return window != nullptr && window->isVisible();
        })) {
        return false;
    }
    QWidget* window = accountWindow(program);
    auto* username = window->findChild<QLineEdit*>(QStringLiteral("usernameTextField"));
    auto* secret = window->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
    auto* signIn = window->findChild<QAbstractButton*>(QStringLiteral("loginButtonCell"));
    if (username == nullptr || secret == nullptr || signIn == nullptr) {
        return false;
    }
    username->clear();
    QTest::keyClicks(username, user);
    secret->clear();
    QTest::keyClicks(secret, password);
    QTest::mouseClick(signIn, Qt::LeftButton);
    return runEventsUntil(
        [&program] { return statusTitle(program).endsWith(QStringLiteral(" - Online")); });
}

} // namespace qvtest
