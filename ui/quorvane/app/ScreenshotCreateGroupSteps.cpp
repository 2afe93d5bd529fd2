// The screenshot run's create-group pictures: the empty Create Group window once its choosers
// have loaded, the alert for a name too short, and the completion sheet over the filled-in
// window.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"

#include "ui/quorvane/groups/CreateGroupCompleteWindow.h"
#include "ui/quorvane/groups/CreateGroupWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

namespace {

// Returns the first visible Create Group window, or null once it is closed or hidden. The steps
// look it up anew each time instead of keeping a pointer across turns of the event loop, where the
// window may be destroyed.
groups::CreateGroupWidget* createWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* create = dynamic_cast<groups::CreateGroupWidget*>(window);
            create != nullptr && create->isVisible()) {
            return create;
        }
    }
    return nullptr;
}

// Goes through allWidgets, not just the top-level ones, so a message box embedded in another
// window is found too.
QMessageBox* visibleAlert() {
    for (QWidget* top : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Reaches the sheet through the window it belongs to, so the result is null when that window is
// gone, has no sheet yet, or has one that is not visible.
groups::CreateGroupCompleteWindow* completeSheet() {
    groups::CreateGroupWidget* const create = createWindow();
    groups::CreateGroupCompleteWindow* const sheet =
        create != nullptr ? create->completeWindow() : nullptr;
    return sheet != nullptr && sheet->isVisible() ? sheet : nullptr;
}

} // namespace

// Queues the steps without running them. The driver later polls a step's first function and runs
// the second once it returns true, so the order matters: a step relies on the window, alert or
// sheet that the one before it left behind.
void ScreenshotDriver::addCreateGroupSteps() {
    step(
        "create-group", [] { return true; }, [this] { shell_.delegate().createGroup(); });
    step(
        "create-group-shown",
        [] {
            groups::CreateGroupWidget* const create = createWindow();
            // Both lists must have entries before the empty window is pictured; the next step also
            // picks from them by text.
            return create != nullptr && create->categoryComboBox().count() > 0 &&
                   create->languageComboBox().count() > 0;
        },
        [this] {
            groups::CreateGroupWidget* const create = createWindow();
            save(create, "create-group");
            // One letter: the first check that fails.
            create->nameField().setText(QStringLiteral("N"));
            create->createButton().click();
        });
    step(
        "create-group-alert", [] { return visibleAlert() != nullptr; },
        [this] {
            QMessageBox* const alert = visibleAlert();
            save(alert, "create-group-alert");
            // A box without a default button is closed through accept, so the run can go on either
            // way.
            if (QPushButton* const ok = alert->defaultButton()) {
                ok->click();
            } else {
                alert->accept();
            }
            groups::CreateGroupWidget* const create = createWindow();
            create->nameField().setText(QStringLiteral("Night Owls"));
            create->descriptionField().setText(QStringLiteral("For those who are up late"));
            QComboBox& categories = create->categoryComboBox();
            // findText gives -1 for a text that is not in the list, and setting index -1 clears
            // the selection, so these texts must match the loaded entries exactly.
            categories.setCurrentIndex(categories.findText(QStringLiteral("Social and People")));
            QComboBox& languages = create->languageComboBox();
            languages.setCurrentIndex(languages.findText(QStringLiteral("English")));
            create->consentCheckBox().setChecked(true);
            create->createButton().click();
        });
    // The sheet is a window of its own: the picture puts it over the window it belongs to.
    step(
        "create-group-complete", [] { return completeSheet() != nullptr; },
        [this] {
            groups::CreateGroupWidget* const create = createWindow();
            groups::CreateGroupCompleteWindow* const sheet = completeSheet();
            QPixmap picture = create->grab();
            QPainter painter(&picture);
            // Centred across the window and flush with its top: a 400 wide sheet over a 600 wide
            // window starts at x = (600 - 400) / 2 = 100.
            const QPoint at((create->width() - sheet->width()) / 2, 0);
            painter.drawPixmap(at, sheet->grab());
            // The sheet's edge, which the window manager would draw.
            painter.setPen(create->palette().color(QPalette::Mid));
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height.
            // Shrinking a 400 by 300 sheet to 399 by 299 keeps the right and bottom edges on the
            // sheet.
            painter.drawRect(QRect(at, sheet->size()).adjusted(0, 0, -1, -1));
            painter.end();
            // Written here and not through save, which would grab a single widget and lose the
            // composition.
            const QString path = folder_.filePath(QStringLiteral("create-group-complete.png"));
            if (picture.save(path)) {
                std::printf("screenshots: %s\n", qPrintable(path));
            }
            sheet->finishedButton().click();
        });
    // Does nothing but wait until the window has gone, so the steps queued after this do not start
    // with it still on screen.
    step(
        "create-group-closed", [] { return createWindow() == nullptr; }, [] {});
}
