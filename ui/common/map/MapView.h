#pragma once

#include "ui/common/map/MapMarker.h"
#include "ui/common/map/MapSources.h"

#include <QWidget>

#include <memory>

namespace ui {

class MapViewController;
enum class MapGround;

// A small map of the program's own: a centre and a zoom level in the spherical Mercator
// projection of 256-pixel tiles, the ground (tiles, the static map picture or a plain grid,
// see MapSources) and markers with their accuracy rings on top. The map does not move by
// itself: its owner sets the centre (for example on a marker it selected). A thin view over
// MapViewController, which decides what is drawn where. Main thread only.
class MapView final : public QWidget {
    Q_OBJECT

public:
    // A map over the program's configured sources (MapSources::configured()).
    explicit MapView(QWidget* parent = nullptr);
    explicit MapView(MapSources sources, QWidget* parent = nullptr);
    ~MapView() override;
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    // The centre: the longitude is brought into [-180, 180] by whole turns, the latitude is
    // held to [-85, 85].
    void setCenter(double latitude, double longitude);
    [[nodiscard]] double centerLatitude() const;
    [[nodiscard]] double centerLongitude() const;

    // The zoom level, held to [1, 16]; 12 at start.
    void setZoom(int zoom);
    [[nodiscard]] int zoom() const;

    // Markers, in the order added; indices stay valid until clearMarkers. addMarker returns
    // the new marker's index; setMarker and marker ignore an index out of range (marker then
    // returns a default marker).
    int addMarker(const MapMarker& marker);
    void setMarker(int index, const MapMarker& marker);
    [[nodiscard]] int markerCount() const;
    [[nodiscard]] MapMarker marker(int index) const;
    void clearMarkers();

    // Selects a marker, which then shows its title; -1 (or an index out of range) selects
    // none.
    void selectMarker(int index);
    [[nodiscard]] int selectedMarker() const;

    // Where the ground comes from now.
    [[nodiscard]] MapGround ground() const;

    [[nodiscard]] QSize sizeHint() const override;

    // The deciding half, for tests.
    [[nodiscard]] const MapViewController& controller() const;

signals:
    // The map's ground for the current view has loaded: a static map picture arrived, or a
    // tile of the view did.
    void finishedLoadingMap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pictures;

    std::unique_ptr<MapViewController> controller_;
    std::unique_ptr<Pictures> pictures_;
};

} // namespace ui
