// The screenshot run's location pictures: the home list's location row with its menu, the
// location settings window, and a chat's location sheet with its map.

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/ShellHost.h"

#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/lists/common/VXSectionedItemModel.h"
#include "ui/quorvane/lists/home/HomeWidget.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <cstdio>

namespace {

// The demo world's contact whose chat the sheet is opened on.
constexpr std::int64_t kAliceId = 2002;

QDialog* shownDialog(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window);
            dialog != nullptr && dialog->isVisible() &&
            dialog->objectName() == QLatin1String(name)) {
            return dialog;
        }
    }
    return nullptr;
}

chat::ChatWindowWidget* shownChat() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* chat = dynamic_cast<chat::ChatWindowWidget*>(window);
            chat != nullptr && chat->isVisible()) {
            return chat;
        }
    }
    return nullptr;
}

// The location row of the home list, when the list shows it.
QModelIndex locationRow(lists::HomeWidget* home) {
    if (home == nullptr) {
        return {};
    }
    lists::VXSectionedItemModel& model = *home->model();
    const QString title = ui::LocalizedString("Location");
    for (int section = 0; section < model.rowCount(); ++section) {
        const QModelIndex index = model.index(section, 0);
        if (model.data(index, Qt::DisplayRole).toString() == title && model.rowCount(index) > 0) {
            return model.index(0, 0, index);
        }
    }
    return {};
}

} // namespace

void ScreenshotDriver::addLocationSteps() {
    const auto home = [this] {
        QWidget* const window = shell_.host().mainWindow();
        // The page is no QObject class of its own: found by its name, then cast.
        return dynamic_cast<lists::HomeWidget*>(
            window != nullptr ? window->findChild<QWidget*>(QStringLiteral("page-Home")) : nullptr);
    };
    auto menu = std::make_shared<QPointer<QMenu>>();
    step(
        "location-home", [] { return true; },
        [this] { shell_.host().mainWindowController()->showPageWithIndex(0); });
    // The row shows while connected; its menu opens where the user right-clicks it.
    step(
        "location-row", [home] { return locationRow(home()).isValid(); },
        [home, menu] {
            lists::HomeOutlineView& outline = *home()->outlineView();
            const QPoint at = outline.visualRect(locationRow(home())).center();
            *menu = outline.menuForPosition(at);
            if (*menu != nullptr) {
                (*menu)->popup(outline.viewport()->mapToGlobal(at));
            }
        });
    // The menu is a window of its own: the picture puts it over the main window where it
    // stands.
    step(
        "location-menu", [menu] { return *menu != nullptr && (*menu)->isVisible(); },
        [this, menu] {
            QWidget* const window = shell_.host().mainWindow();
            QPixmap picture = window->grab();
            QPainter painter(&picture);
            painter.drawPixmap((*menu)->pos() - window->mapToGlobal(QPoint(0, 0)), (*menu)->grab());
            painter.end();
            const QString path = folder_.filePath(QStringLiteral("home-location-menu.png"));
            if (picture.save(path)) {
                std::printf("screenshots: %s\n", qPrintable(path));
            }
            // The user turns sharing on.
            QAction* const enable = (*menu)->actions().value(0);
            (*menu)->close();
            if (enable != nullptr) {
                enable->trigger();
            }
            (*menu)->deleteLater();
        });
    step(
        "location-settings", [this] { return settle(1000); },
        [this] { shell_.delegate().showLocationWindow(); });
    step(
        "location-settings-shown", [] { return shownDialog("LocationSettings") != nullptr; },
        [this] {
            QDialog* const window = shownDialog("LocationSettings");
            save(window, "location-settings");
            window->reject();
        });

    // A chat's location sheet: the map with the user's marker once the walk gave a position.
    step(
        "location-chat", [] { return shownDialog("LocationSettings") == nullptr; },
        [] {
            if (Q::Contact* alice = FindContact(api::VX_GetMyService(), kAliceId)) {
                api::call<api::commands::OpenContactChat>(alice);
            }
        });
    step(
        "location-sheet", [] { return shownChat() != nullptr; },
        [] {
            const QString location = ui::LocalizedString("Location");
            for (QToolButton* button : shownChat()->findChildren<QToolButton*>()) {
                if (button->toolTip() == location) {
                    button->click();
                }
            }
        });
    step(
        "location-sheet-shown",
        [this] {
            QDialog* const sheet = shownDialog("LocationComposer");
            auto* const send = sheet != nullptr
                                   ? sheet->findChild<QPushButton*>(QStringLiteral("sendButton"))
                                   : nullptr;
            return send != nullptr && send->isEnabled() && settle(2500);
        },
        [this] {
            QDialog* const sheet = shownDialog("LocationComposer");
            save(sheet, "location-sheet");
            sheet->reject();
            if (chat::ChatWindowWidget* chat = shownChat()) {
                chat->close();
            }
        });
}
