#pragma once

#include <QString>

namespace fwk {
class MapTileManager;
} // namespace fwk

namespace ui {

// Where a map's ground comes from. The map shows tiles when it has a tile cache, else the
// static map picture when it has a static-map host and a picture has arrived, else a plain
// grid.
struct MapSources {
    // The tile cache, where a tile server is configured; null: no tiles. Not owned; it must
    // outlive the maps that use it.
    fwk::MapTileManager* tiles = nullptr;
    // "host" or "host:port" of the static-map image service; empty: no static picture.
    QString staticMapHost;

    // The program's configuration: the installed tile cache when a tile host is configured
    // (ServiceHosts::tileHost), and ServiceHosts::staticMapHost. Main thread only.
    [[nodiscard]] static MapSources configured();
};

} // namespace ui
