#pragma once

#include "ui/common/map/GoogleMapsConnection.h"
#include "ui/common/map/MapViewController.h"

#include <functional>

namespace ui {

// Fetches a map view's static pictures from the static-map image service: the connection's
// view follows the map's, and each checked picture (decoded within the bounds of a picture
// from the network) goes back with the view it shows. The map's markers are the view's own
// drawing, so the pictures are asked for without markers. Main thread only.
class StaticMapPictureFetcher final : public fwk::GoogleMapsConnection, public StaticMapFetcher {
public:
    using Arrived = std::function<void(const QImage& picture, const StaticMapView& view)>;
    using Failed = std::function<void(const StaticMapView& view)>;

    StaticMapPictureFetcher(QString host, Arrived arrived, Failed failed);

    void fetch(const StaticMapView& view) override;

protected:
    void sendRequest(const std::string& target) override;
    void onSucceeded(const QByteArray& body) override;
    void onFailed() override;
    void onPictureProgress(long long current, long long total) override;

private:
    Arrived arrived_;
    Failed failed_;
    // The view of the request under way.
    StaticMapView requested_;
};

} // namespace ui
