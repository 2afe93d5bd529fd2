/*
 * Combines the host settings into one value; without a tile host the tile pointer stays null, even
 * with a cache installed.
 */
#include "ui/common/map/MapSources.h"

#include "core/quorvane/MapTileManager.h"
#include "ui/common/ServiceHosts.h"

namespace ui {

MapSources MapSources::configured() {
    MapSources sources;
    if (!ServiceHosts::tileHost().isEmpty()) {
        sources.tiles = fwk::MapTileManager::IfInstalled();
    }
    sources.staticMapHost = ServiceHosts::staticMapHost();
    return sources;
}

} // namespace ui
