/*
 * Paints the application tile into one image and uses it for both the tray icon and the windows'
 * icon. The menu is built once, in the constructor, from the delegate's entries. The tray icon
 * itself appears only when display() is first called with a state and a system tray is available.
 */
#include "ui/quorvane/shell/TrayTile.h"

#include "ui/quorvane/shell/PresenceMenu.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/DockTilePainter.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/LocalizedStrings.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace shell {

TrayTile::TrayTile(QuorvaneAppDelegate& delegate, PresenceMenuFactory& presenceMenus)
    : delegate_(delegate), presenceMenus_(presenceMenus), tray_(new QSystemTrayIcon(this)),
      // Read once: the tile is drawn again on every change of the unread counts.
      applicationIcon_(ui::ImageUtilities::imageNamed(QStringLiteral("NSApplicationIcon"), false)) {
    buildMenu();
    // Single and double clicks both reopen the main window; other reasons, such as the request for
    // the context menu, are not acted on here.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    delegate_.applicationShouldHandleReopen(true);
                }
            });
}

// The menu has no parent, since a QMenu takes only a widget as one, and QSystemTrayIcon does not
// take ownership of its context menu. It must therefore be deleted here.
TrayTile::~TrayTile() {
    delete menu_;
}

void TrayTile::buildMenu() {
    menu_ = new QMenu;
    for (const QuorvaneAppDelegate::DockMenuItem& item : delegate_.applicationDockMenu()) {
        QAction* action = platform::appkit::addPlainAction(*menu_, item.title);
        if (item.presenceSubmenu) {
            QMenu* presence = presenceMenus_.makeMenu(nullptr, menu_);
            action->setMenu(presence);
        }
    }
    // The tray is the way back to a hidden main window and out of the program when no
    // window is on screen.
    menu_->addSeparator();
    QAction* const show =
        platform::appkit::addPlainAction(*menu_, ui::LocalizedString("Show Quorvane"));
    connect(show, &QAction::triggered, this, [this] { delegate_.showMainWindow(); });
    QAction* const quit =
        platform::appkit::addPlainAction(*menu_, ui::LocalizedString("Quit Quorvane"));
    connect(quit, &QAction::triggered, this, [this] { delegate_.requestQuit(); });
    tray_->setContextMenu(menu_);
}

void TrayTile::display(const DockTileState& state) {
    state_ = state;
    ui::DockTilePainter::Tile tile;
    tile.applicationIcon = applicationIcon_;
    tile.connected = state.connected;
    tile.label = state.label;
    tile.secondaryBadge = state.secondaryBadge;
    image_ = ui::DockTilePainter::paint(tile);

    const QIcon icon(QPixmap::fromImage(image_));
    QApplication::setWindowIcon(icon);
    tray_->setIcon(icon);
    QString tip = QStringLiteral("Quorvane");
    // toLongLong() gives 0 for an empty label, so no label counts as no private messages. A label
    // of "2" with a second badge of 5 gives "7 New Messages".
    const std::int64_t unread = state.label.toLongLong() + state.secondaryBadge;
    if (unread == 1) {
        tip += QStringLiteral(" - ") + ui::LocalizedString("1 New Message");
    } else if (unread > 1) {
        tip += QStringLiteral(" - ") +
               ui::FormatLocalizedInt(ui::LocalizedString("%d New Messages"), unread);
    }
    tray_->setToolTip(tip);
    // Checked on each call, so a system tray that turns up after the program has started gets the
    // icon with the next change of state.
    if (QSystemTrayIcon::isSystemTrayAvailable() && !tray_->isVisible()) {
        tray_->show();
    }
}

} // namespace shell
