/*
 * Fills the main window's menu bar with actions that each forward to one call on the application
 * delegate or, for the numbered pages, on the main window controller. No state is kept here:
 * build() runs through the menus in the order they appear, and item() creates and connects each
 * entry. The callbacks hold references, so the delegate and the main window controller must live
 * as long as the menus can be used.
 */
#include "ui/quorvane/shell/ApplicationMenu.h"

#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"

#include "ui/common/LocalizedStrings.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace shell {

namespace {

// The menu owns the new action and is also the context of the connection, so the callback is
// dropped when the menu is destroyed. The default, an empty key sequence, leaves the entry without
// a shortcut.
QAction* item(QMenu& menu, const char* title, std::function<void()> action,
              const QKeySequence& shortcut = {}) {
    QAction* added = menu.addAction(ui::LocalizedString(title));
    added->setShortcut(shortcut);
    QObject::connect(added, &QAction::triggered, &menu, std::move(action));
    return added;
}

} // namespace

void ApplicationMenu::build(QMenuBar& bar, QuorvaneAppDelegate& delegate,
                            MainWindowController& mainWindow) {
    // Item 0 is the application menu.
    QMenu* application = bar.addMenu(QStringLiteral("&Quorvane"));
    QAction* preferences = item(
        *application, "Preferences...", [&delegate] { delegate.preferences(); },
        QKeySequence(QStringLiteral("Ctrl+,")));
    item(*application, "Account...",
         [&delegate] { delegate.showServiceEditControllerForPrimaryService(); });
    application->addSeparator();
    QAction* quit = item(
        *application, "Quit Quorvane", [&delegate] { delegate.requestQuit(); },
        QKeySequence(QStringLiteral("Ctrl+Q")));
    // With the role set, Qt on macOS knows the Quit entry without guessing from its title, which a
    // translation may change.
    quit->setMenuRole(QAction::QuitRole);
    // The menu bar sits in the main window, but these two belong to the whole program: they
    // must work from a chat window or any other window in front as well.
    for (QAction* everywhere : {preferences, quit}) {
        everywhere->setShortcutContext(Qt::ApplicationShortcut);
    }

    QMenu* contacts = bar.addMenu(ui::LocalizedString("&Contacts"));
    item(*contacts, "Find Contacts...", [&delegate] { delegate.contactDiscovery(); });
    item(*contacts, "Add Contact...", [&delegate] { delegate.addContact(); });

    QMenu* groups = bar.addMenu(ui::LocalizedString("&Groups"));
    item(*groups, "Discover Groups...", [&delegate] { delegate.groupDiscovery(); });
    item(*groups, "Join Group...", [&delegate] { delegate.joinGroup(); });
    item(*groups, "Create Group...", [&delegate] { delegate.createGroup(); });

    QMenu* window = bar.addMenu(ui::LocalizedString("&Window"));
    item(*window, "Main Window", [&delegate] { delegate.showMainWindow(); });
    window->addSeparator();
    const char* pages[] = {"Home", "Chats", "Contacts", "Groups"};
    // The index is captured by value because the loop variable is gone when the entry is chosen.
    // It picks both page and key: index 0 is "Home" on Ctrl+1, index 3 is "Groups" on Ctrl+4. The
    // order of the titles must therefore match the page numbers of showPageWithIndex(), and the
    // bound must match the array. These shortcuts keep Qt's default window context, unlike
    // Preferences and Quit.
    for (int index = 0; index < 4; ++index) {
        item(
            *window, pages[index], [&mainWindow, index] { mainWindow.showPageWithIndex(index); },
            QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index)));
    }
    window->addSeparator();
    item(*window, "Notifications", [&delegate] { delegate.showNotificationsWindow(); });
    item(*window, "Store", [&delegate] { delegate.showStore(); });
    item(*window, "Location", [&delegate] { delegate.showLocationWindow(); });

    QMenu* help = bar.addMenu(ui::LocalizedString("&Help"));
    item(*help, "Service Status", [&delegate] { delegate.serviceStatus(); });
    item(*help, "Support Site", [&delegate] { delegate.supportSite(); });
}

} // namespace shell
