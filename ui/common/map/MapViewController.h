#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/common/map/MapMarker.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fwk {
class MapTile;
class MapTileManager;
} // namespace fwk

namespace ui {

// Where the map's ground comes from.
enum class MapGround { Tiles, StaticPicture, Grid };

// A view of the map for which a static picture is wanted or was taken.
struct StaticMapView {
    double latitude = 0.0;
    double longitude = 0.0;
    int zoom = 0;
    QSize size;

    friend bool operator==(const StaticMapView&, const StaticMapView&) = default;
};

// Fetches static map pictures for the controller, which hears back through
// staticPictureArrived and staticPictureFailed.
class StaticMapFetcher {
public:
    virtual ~StaticMapFetcher() = default;
    // Asks for a picture of the view; a fetch under way is followed by one of the newest view.
    virtual void fetch(const StaticMapView& view) = 0;
};

// A marker as drawn: its point and the radius of its ring in the view's pixels.
struct MapMarkerPlacement {
    int index = 0;
    QPointF point;
    // 0: no ring.
    double ringRadius = 0.0;
    bool selected = false;
};

// A tile of the view and where it goes; tile is null while its picture has not arrived (or
// never will).
struct MapTilePlacement {
    int x = 0;
    int y = 0;
    int zoom = 0;
    std::string key;
    QRectF rect;
    const fwk::MapTile* tile = nullptr;
};

// Decides what a map view draws: the centre and zoom (held as the static map model holds
// them), the ground (tiles where there is a tile cache, else the newest static picture,
// else a grid), the tiles of the view, kept in use while in view, where the static picture
// goes, and where each marker and its accuracy ring go. Tells its view to redraw through
// `changed` and that the ground loaded through `loaded`. Main thread only.
class MapViewController final {
public:
    // tiles and fetcher may be null; tiles must outlive the controller.
    MapViewController(fwk::MapTileManager* tiles, std::unique_ptr<StaticMapFetcher> fetcher,
                      std::function<void()> changed, std::function<void()> loaded = {});
    ~MapViewController();
    MapViewController(const MapViewController&) = delete;
    MapViewController& operator=(const MapViewController&) = delete;

    void setViewSize(QSize size);
    [[nodiscard]] QSize viewSize() const { return size_; }

    void setCenter(double latitude, double longitude);
    [[nodiscard]] double centerLatitude() const { return latitude_; }
    [[nodiscard]] double centerLongitude() const { return longitude_; }
    void setZoom(int zoom);
    [[nodiscard]] int zoom() const { return zoom_; }

    int addMarker(const MapMarker& marker);
    void setMarker(int index, const MapMarker& marker);
    [[nodiscard]] int markerCount() const { return static_cast<int>(markers_.size()); }
    [[nodiscard]] MapMarker marker(int index) const;
    void clearMarkers();
    void selectMarker(int index);
    [[nodiscard]] int selectedMarker() const { return selected_; }

    [[nodiscard]] MapGround ground() const;
    [[nodiscard]] std::vector<MapMarkerPlacement> markerPlacements() const;
    // The tiles that cover the view, row by row.
    [[nodiscard]] const std::vector<MapTilePlacement>& tilePlacements() const { return tiles_; }
    // The newest static picture and where it goes in the view (null picture: none).
    [[nodiscard]] const QImage& staticPicture() const { return picture_; }
    [[nodiscard]] QRectF staticPictureRect() const;
    // The attribution notices of the tiles in view (empty without tiles).
    [[nodiscard]] QString attribution() const;
    // Where a line of the grid's 256-pixel squares passes, in view pixels (the origin of one
    // square); the grid lines are this plus whole squares.
    [[nodiscard]] QPointF gridOrigin() const;

    // The view's position of a point, in pixels from the view's top left.
    [[nodiscard]] QPointF pointAt(double latitude, double longitude) const;

    // The fetcher's answers.
    void staticPictureArrived(const QImage& picture, const StaticMapView& view);
    void staticPictureFailed(const StaticMapView& view);

    // A tile arrived ("core/location/newtile").
    void tileArrived();

private:
    void viewChanged();
    void placeTiles();
    void releaseTiles();
    void fetchPicture();
    [[nodiscard]] StaticMapView currentView() const;

    fwk::MapTileManager* tileCache_ = nullptr;
    std::unique_ptr<StaticMapFetcher> fetcher_;
    std::function<void()> changed_;
    std::function<void()> loaded_;

    QSize size_;
    double latitude_ = 0.0;
    double longitude_ = 0.0;
    int zoom_ = 12;
    std::vector<MapMarker> markers_;
    int selected_ = -1;

    std::vector<MapTilePlacement> tiles_;
    // The tiles kept in use, one use each.
    std::vector<fwk::MapTile*> retained_;
    QImage picture_;
    StaticMapView pictureView_;
    // The view last asked for, so that an unchanged view is not fetched again.
    StaticMapView fetched_;
    // While tiles are asked for again after an arrival.
    bool askingAgain_ = false;

    // Last: ends before the rest goes.
    api::ScopedSubscription newTiles_;
};

} // namespace ui
