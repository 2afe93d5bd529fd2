#pragma once

#include "ui/quorvane/shell/DockTile.h"

#include <QImage>
#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace shell {

class PresenceMenuFactory;
class QuorvaneAppDelegate;

// The application tile on this platform: a tray icon and the windows' icon, both drawn from
// the tile with its badges. The tray icon's menu is the delegate's tile menu; clicking the
// icon brings the main window forward.
class TrayTile final : public QObject, public DockTile {
public:
    TrayTile(QuorvaneAppDelegate& delegate, PresenceMenuFactory& presenceMenus);
    ~TrayTile() override;
    TrayTile(const TrayTile&) = delete;
    TrayTile& operator=(const TrayTile&) = delete;

    void display(const DockTileState& state) override;

    [[nodiscard]] const DockTileState& state() const { return state_; }
    [[nodiscard]] const QImage& image() const { return image_; }
    // The tray icon's menu: Status, then Show and Quit.
    [[nodiscard]] QMenu* menu() const { return menu_; }

private:
    void buildMenu();

    QuorvaneAppDelegate& delegate_;
    PresenceMenuFactory& presenceMenus_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    const QImage applicationIcon_;
    DockTileState state_;
    QImage image_;
};

} // namespace shell
