/*
 * Turns a centre, a zoom and a view size into positions in view pixels. A change of any of the
 * three goes through viewChanged, which either places tiles or asks for a static picture and then
 * calls changed_. Answers come back later through tileArrived or the staticPicture methods, which
 * call changed_ and, when there is ground to show, loaded_. Marker changes only ask for a redraw,
 * since their positions are computed on demand. Each tile entry in view is retained once and
 * released when the view is placed anew or the controller ends.
 */
#include "ui/common/map/MapViewController.h"

#include "core/quorvane/MapTileManager.h"
#include "ui/common/map/MapProjection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace ui {

namespace MP = MapProjection;

namespace {

constexpr int kMinimumZoom = 1;
constexpr int kMaximumZoom = 16;
// Mercator's y grows without bound towards the poles, and the square world of tiles ends just
// above 85 degrees.
constexpr double kMaximumLatitude = 85.0;

// Brings a longitude into [-180, 180] by whole turns.
double wrapLongitude(double longitude) {
    // fmod keeps the sign and leaves less than one full turn, so a single correction is enough:
    // 550 becomes 190 and then -170. Both 180 and -180 stay as they are.
    double wrapped = std::fmod(longitude, 360.0);
    if (wrapped > 180.0) {
        wrapped -= 360.0;
    } else if (wrapped < -180.0) {
        wrapped += 360.0;
    }
    return wrapped;
}

// The shorter way round the world from one projected x to another.
double eastwardDistance(double from, double to, int zoom) {
    // At zoom 1 the world is 512 pixels wide: from 250 to -250 is -500, more than half the world,
    // so the result is 12 to the east.
    const double world = MP::worldSize(zoom);
    double distance = std::fmod(to - from, world);
    if (distance > world / 2.0) {
        distance -= world;
    } else if (distance < -world / 2.0) {
        distance += world;
    }
    return distance;
}

double positiveModulo(double value, double modulus) {
    const double rest = std::fmod(value, modulus);
    return rest < 0.0 ? rest + modulus : rest;
}

} // namespace

MapViewController::MapViewController(fwk::MapTileManager* tiles,
                                     std::unique_ptr<StaticMapFetcher> fetcher,
                                     std::function<void()> changed, std::function<void()> loaded)
    : tileCache_(tiles), fetcher_(std::move(fetcher)), changed_(std::move(changed)),
      loaded_(std::move(loaded)) {
    if (tileCache_ != nullptr) {
        newTiles_ = api::ScopedSubscription::Event(fwk::MapTileManager::kNewTileEvent,
                                                   [this] { tileArrived(); });
    }
}

MapViewController::~MapViewController() {
    // The subscription ends first, so that no arrival is handled while the tiles are being given
    // back.
    newTiles_.reset();
    releaseTiles();
}

void MapViewController::setViewSize(QSize size) {
    size = size.expandedTo(QSize(0, 0));
    if (size != size_) {
        size_ = size;
        viewChanged();
    }
}

void MapViewController::setCenter(double latitude, double longitude) {
    // A NaN would pass through the clamp and compare unequal even to itself, so each later call
    // would count as a change.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        return;
    }
    const double wrapped = wrapLongitude(longitude);
    const double clamped = std::clamp(latitude, -kMaximumLatitude, kMaximumLatitude);
    if (clamped != latitude_ || wrapped != longitude_) {
        latitude_ = clamped;
        longitude_ = wrapped;
        viewChanged();
    }
}

void MapViewController::setZoom(int zoom) {
    const int clamped = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    if (clamped != zoom_) {
        zoom_ = clamped;
        viewChanged();
    }
}

int MapViewController::addMarker(const MapMarker& marker) {
    markers_.push_back(marker);
    if (changed_) {
        changed_();
    }
    return markerCount() - 1;
}

void MapViewController::setMarker(int index, const MapMarker& marker) {
    if (index < 0 || index >= markerCount()) {
        return;
    }
    markers_[static_cast<std::size_t>(index)] = marker;
    if (changed_) {
        changed_();
    }
}

MapMarker MapViewController::marker(int index) const {
    if (index < 0 || index >= markerCount()) {
        return {};
    }
    return markers_[static_cast<std::size_t>(index)];
}

void MapViewController::clearMarkers() {
    markers_.clear();
    // A selection left standing would fall on whichever marker is next added at that index.
    selected_ = -1;
    if (changed_) {
        changed_();
    }
}

void MapViewController::selectMarker(int index) {
    const int chosen = index >= 0 && index < markerCount() ? index : -1;
    if (chosen != selected_) {
        selected_ = chosen;
        if (changed_) {
            changed_();
        }
    }
}

MapGround MapViewController::ground() const {
    if (tileCache_ != nullptr) {
        return MapGround::Tiles;
    }
    if (!picture_.isNull()) {
        return MapGround::StaticPicture;
    }
    return MapGround::Grid;
}

QPointF MapViewController::pointAt(double latitude, double longitude) const {
    const MP::Point centre = MP::project(latitude_, longitude_, zoom_);
    // The shorter way round keeps markers beyond the date line close: with the centre at 179
    // degrees, a marker at -179 lies 2 degrees to the right, not 358 to the left. The y difference
    // is subtracted because projected y grows north and view y grows down.
    const MP::Point point = MP::project(latitude, longitude, zoom_);
    return {size_.width() / 2.0 + eastwardDistance(centre.x, point.x, zoom_),
            size_.height() / 2.0 - (point.y - centre.y)};
}

std::vector<MapMarkerPlacement> MapViewController::markerPlacements() const {
    std::vector<MapMarkerPlacement> placements;
    placements.reserve(markers_.size());
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        const MapMarker& marker = markers_[i];
        MapMarkerPlacement placement;
        placement.index = static_cast<int>(i);
        placement.point = pointAt(marker.latitude, marker.longitude);
        // Zero, negative, infinite and NaN accuracies leave the radius at 0, which means no ring.
        // At zoom 12 on the equator a pixel is about 38.2 metres, so an accuracy of 382 metres
        // gives a radius of 10. The latitude is clamped because a pixel's length shrinks towards
        // zero at the poles.
        if (marker.accuracy > 0.0 && std::isfinite(marker.accuracy)) {
            placement.ringRadius =
                marker.accuracy /
                MP::metresPerPixel(std::clamp(marker.latitude, -kMaximumLatitude, kMaximumLatitude),
                                   zoom_);
        }
        placement.selected = placement.index == selected_;
        placements.push_back(placement);
    }
    return placements;
}

QRectF MapViewController::staticPictureRect() const {
    if (picture_.isNull()) {
        return {};
    }
    // A picture of another zoom is scaled to this one until its successor arrives.
    const double scale = std::ldexp(1.0, zoom_ - pictureView_.zoom);
    const QPointF centre = pointAt(pictureView_.latitude, pictureView_.longitude);
    const double width = picture_.width() * scale;
    const double height = picture_.height() * scale;
    return {centre.x() - width / 2.0, centre.y() - height / 2.0, width, height};
}

QString MapViewController::attribution() const {
    if (tileCache_ == nullptr) {
        return {};
    }
    // The pointers refer to the key strings inside tiles_, so tiles_ must not change before
    // getCopyrights returns.
    std::vector<const char*> keys;
    for (const MapTilePlacement& placement : tiles_) {
        if (!placement.key.empty()) {
            keys.push_back(placement.key.c_str());
        }
    }
    char text[1024] = {};
    if (!tileCache_->getCopyrights(keys.data(), keys.size(), text, sizeof text)) {
        return {};
    }
    // The cache puts ", " before each further notice even when there is no first one.
    QString notices = QString::fromUtf8(text);
    if (notices.startsWith(QLatin1String(", "))) {
        notices.remove(0, 2);
    }
    return notices;
}

QPointF MapViewController::gridOrigin() const {
    const double world = MP::worldSize(zoom_);
    const MP::Point centre = MP::project(latitude_, longitude_, zoom_);
    // The view's top left in pixels from the world's top left.
    const double left = centre.x + world / 2.0 - size_.width() / 2.0;
    const double top = world / 2.0 - centre.y - size_.height() / 2.0;
    // Grid lines fall on tile borders: with the view's left edge at world pixel 300, the border at
    // 256 lies at view x -44. The result is in (-256, 0].
    return {-positiveModulo(left, MP::kTileSize), -positiveModulo(top, MP::kTileSize)};
}

StaticMapView MapViewController::currentView() const {
    return {latitude_, longitude_, zoom_, size_};
}

void MapViewController::viewChanged() {
    if (tileCache_ != nullptr) {
        placeTiles();
    } else {
        fetchPicture();
    }
    if (changed_) {
        changed_();
    }
}

void MapViewController::fetchPicture() {
    if (fetcher_ == nullptr || size_.isEmpty()) {
        return;
    }
    const StaticMapView view = currentView();
    if (view == fetched_) {
        return;
    }
    // Recorded before the call, so that a fetcher failing at once can clear it through
    // staticPictureFailed without being overwritten here.
    fetched_ = view;
    fetcher_->fetch(view);
}

void MapViewController::staticPictureArrived(const QImage& picture, const StaticMapView& view) {
    if (picture.isNull()) {
        staticPictureFailed(view);
        return;
    }
    // The picture is taken even if the view has moved on. Keeping its own view beside it lets
    // staticPictureRect put it in the right place.
    picture_ = picture;
    pictureView_ = view;
    if (changed_) {
        changed_();
    }
    if (loaded_) {
        loaded_();
    }
}

// The reset view has no valid size and so equals no view that fetchPicture asks for, which lets
// even the same view be fetched again.
void MapViewController::staticPictureFailed(const StaticMapView& /*view*/) {
    // The picture in hand (or the grid) stays; the next change of the view asks again.
    fetched_ = {};
}

void MapViewController::placeTiles() {
    std::vector<MapTilePlacement> placements;
    std::vector<fwk::MapTile*> retained;
    if (!size_.isEmpty()) {
        const double world = MP::worldSize(zoom_);
        const int side = 1 << zoom_;
        const MP::Point centre = MP::project(latitude_, longitude_, zoom_);
        const double left = centre.x + world / 2.0 - size_.width() / 2.0;
        const double top = world / 2.0 - centre.y - size_.height() / 2.0;
        // floor rather than a plain cast, which rounds towards zero: a left edge of -10 belongs to
        // column -1, not 0. Columns may run past the world on both sides, as it repeats east and
        // west.
        const auto firstColumn = static_cast<long long>(std::floor(left / MP::kTileSize));
        const auto lastColumn =
            static_cast<long long>(std::floor((left + size_.width() - 1) / MP::kTileSize));
        // Rows do not repeat, so they are cut to the world; beyond its top and bottom no tiles are
        // placed.
        const auto firstRow =
            std::max<long long>(0, static_cast<long long>(std::floor(top / MP::kTileSize)));
        const auto lastRow = std::min<long long>(
            side - 1,
            static_cast<long long>(std::floor((top + size_.height() - 1) / MP::kTileSize)));
        struct Wanted {
            int x = 0;
            int y = 0;
            QRectF rect;
            double distance = 0.0;
        };
        std::vector<Wanted> wanted;
        for (long long row = firstRow; row <= lastRow; ++row) {
            for (long long column = firstColumn; column <= lastColumn; ++column) {
                const QRectF rect(column * double(MP::kTileSize) - left,
                                  row * double(MP::kTileSize) - top, MP::kTileSize, MP::kTileSize);
                const QPointF middle = rect.center();
                // The index wraps while the rectangle keeps the unwrapped column: at zoom 1, with
                // 2 columns, column -1 shows tile 1 to the left of tile 0.
                wanted.push_back({static_cast<int>(positiveModulo(double(column), side)),
                                  static_cast<int>(row), rect,
                                  std::hypot(middle.x() - size_.width() / 2.0,
                                             middle.y() - size_.height() / 2.0)});
            }
        }
        // The cache asks for the newest request first: the tiles nearest the middle come last.
        std::vector<Wanted> byDistance = wanted;
        // Only the copy is sorted; wanted keeps the row by row order that tilePlacements promises.
        std::stable_sort(byDistance.begin(), byDistance.end(),
                         [](const Wanted& a, const Wanted& b) { return a.distance > b.distance; });
        // A view wider than the world shows a tile more than once; it is asked for once.
        std::map<std::pair<int, int>, MapTilePlacement> found;
        for (const Wanted& tile : byDistance) {
            std::string key;
            if (found.count({tile.x, tile.y}) != 0 ||
                !tileCache_->makeTileKey(tile.x, tile.y, zoom_, key)) {
                continue;
            }
            fwk::MapTile* const entry = tileCache_->getTile(tile.x, tile.y, zoom_, key.c_str());
            if (entry != nullptr) {
                retained.push_back(entry->retain());
            }
            found[{tile.x, tile.y}] = {tile.x, tile.y, zoom_, key, {}, entry};
        }
        for (const Wanted& tile : wanted) {
            // A tile for which no key could be made is not in found; the lookup then adds a
            // default entry with a null tile, and nothing is drawn there.
            MapTilePlacement placement = found[{tile.x, tile.y}];
            placement.rect = tile.rect;
            placements.push_back(std::move(placement));
        }
    }
    // Released only after the new tiles are retained, so a tile in both views keeps at least one
    // use throughout.
    releaseTiles();
    retained_ = std::move(retained);
    tiles_ = std::move(placements);
}

void MapViewController::releaseTiles() {
    // The tiles belong to the cache; once it is gone there is nothing to give back.
    if (tileCache_ != nullptr && fwk::MapTileManager::IfInstalled() == tileCache_) {
        for (fwk::MapTile* tile : retained_) {
            (void)tile->release();
        }
    }
    retained_.clear();
}

void MapViewController::tileArrived() {
    // The event does not say which tile came, so this asks whether some tile in view has an
    // answer; loaded_ can therefore run more than once for one view.
    const bool ours = std::any_of(tiles_.begin(), tiles_.end(), [](const MapTilePlacement& p) {
        return p.tile != nullptr && p.tile->isAnswered();
    });
    // The cache keeps only the newest few wanted tiles: those of a large view that fell out of
    // its queue are asked for again as the others arrive.
    if (!askingAgain_) {
        // If getTile raises the event at once, the nested call finds the flag set and skips the
        // loop instead of recursing.
        askingAgain_ = true;
        for (const MapTilePlacement& placement : tiles_) {
            // No further use is taken here: retained_ already holds one for each entry, and
            // releaseTiles gives back just those.
            if (placement.tile != nullptr && !placement.tile->isAnswered()) {
                (void)tileCache_->getTile(placement.x, placement.y, placement.zoom,
                                          placement.key.c_str());
            }
        }
        askingAgain_ = false;
    }
    if (changed_) {
        changed_();
    }
    if (ours && loaded_) {
        loaded_();
    }
}

} // namespace ui
