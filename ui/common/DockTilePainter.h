#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace ui {

// The application tile as the tray icon and the window icons show it: the application's
// picture, paled while the client is not connected, with the private unread count as a red
// label at the top right and the other unread messages of unmuted groups in a second badge
// at the bottom right. The badges are drawn on top of the paling.
class DockTilePainter final {
public:
    DockTilePainter() = delete;

    // The tile's drawing size: the geometry and fonts are meant for it; smaller icons are
    // scaled down from it.
    static constexpr int kTileSize = 128;

    struct Tile {
        QImage applicationIcon;
        bool connected = false;
        // Empty: no label.
        QString label;
        std::int32_t secondaryBadge = 0;
    };

    [[nodiscard]] static QImage paint(const Tile& tile, int size = kTileSize);
};

} // namespace ui
