// The screenshot run's join pictures: the Join Group window with a name typed, its password
// sheet over it, the message that the join went through and the joined group's chat.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/groups/JoinGroupWindowWidget.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

namespace {

// The demo world's group with a password, and its password.
const char* const kSecretGroupTitle = "secret garden";
const char* const kSecretGroupPassword = "rose42";

// Searches the top-level windows anew at each call, so no step holds a pointer from an earlier
// one. A hidden window counts as absent: null can mean that the window has not opened yet or that
// it has closed.
groups::JoinGroupWindowWidget* joinWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* join = dynamic_cast<groups::JoinGroupWindowWidget*>(window);
            join != nullptr && join->isVisible()) {
            return join;
        }
    }
    return nullptr;
}

// Reached through the join window, so it is null whenever that window is not visible; a sheet that
// exists but is hidden counts as absent too.
groups::VXGroupPasswordWindowController* passwordSheet() {
    groups::JoinGroupWindowWidget* const join = joinWindow();
    groups::VXGroupPasswordWindowController* const sheet =
        join != nullptr ? join->passwordWindow() : nullptr;
    return sheet != nullptr && sheet->isVisible() ? sheet : nullptr;
}

// Tries the window's own descendants first, then the top-level windows, so a visible message box
// with another parent or none is found as well. A null window ends the search at once: after the
// join window has closed, alertOn(joinWindow()) gives null even if some box is showing.
QMessageBox* alertOn(QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            return box;
        }
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The title must match exactly, letter case included.
chat::ChatWindowWidget* secretGroupChat() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* chat = dynamic_cast<chat::ChatWindowWidget*>(window);
            chat != nullptr && chat->isVisible() &&
            chat->windowTitle() == QLatin1String(kSecretGroupTitle)) {
            return chat;
        }
    }
    return nullptr;
}

} // namespace

// Most actions dereference what their condition found without testing it again, so a condition
// must keep covering each pointer its action needs.
void ScreenshotDriver::addJoinGroupSteps() {
    step(
        "join-group", [] { return true; }, [this] { shell_.delegate().joinGroup(); });
    step(
        "join-group-shown", [] { return joinWindow() != nullptr; },
        [this] {
            groups::JoinGroupWindowWidget* const join = joinWindow();
            // Typed with outer spaces and capitals, while secretGroupChat() looks for exactly
            // "secret garden": the later steps go on only if the join finds the group despite
            // both.
            join->groupNameField().setText(QStringLiteral("  Secret Garden "));
            save(join, "join-group");
            join->joinButton().click();
        });
    // The sheet is a window of its own: the picture puts it over the window it belongs to.
    step(
        "join-group-password", [] { return passwordSheet() != nullptr; },
        [this] {
            groups::JoinGroupWindowWidget* const join = joinWindow();
            groups::VXGroupPasswordWindowController* const sheet = passwordSheet();
            sheet->passwordField().setText(QString::fromLatin1(kSecretGroupPassword));
            QPixmap picture = join->grab();
            QPainter painter(&picture);
            // Centred across the window at its top edge: a window 600 wide and a sheet 400 wide
            // give x = (600 - 400) / 2 = 100.
            const QPoint at((join->width() - sheet->width()) / 2, 0);
            painter.drawPixmap(at, sheet->grab());
            // The painter must let go of the pixmap before it is saved.
            painter.end();
            const QString path = folder_.filePath(QStringLiteral("join-group-password.png"));
            if (picture.save(path)) {
                std::printf("screenshots: %s\n", qPrintable(path));
            }
            sheet->joinButton().click();
        });
    step(
        "join-group-joined",
        [] { return secretGroupChat() != nullptr && alertOn(joinWindow()) != nullptr; },
        [this] {
            QMessageBox* const alert = alertOn(joinWindow());
            save(alert, "join-group-joined-alert");
            // OK, as the user presses it: the window closes after the message.
            if (QPushButton* const ok = alert->defaultButton()) {
                ok->click();
            } else {
                alert->accept();
            }
        });
    step(
        "join-group-chat", [this] { return joinWindow() == nullptr && settle(1500); },
        [this] {
            chat::ChatWindowWidget* const chat = secretGroupChat();
            // The condition covers only the join window, so the chat is tested here.
            if (chat != nullptr) {
                save(chat, "join-group-chat");
                chat->close();
            }
        });
}
