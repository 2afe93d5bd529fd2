/*
 * Turns a map view into a static-map request and hands the decoded picture back with the view it
 * shows. fetch copies the view into the connection and refreshes; sendRequest notes what is really
 * asked for, and the success and failure handlers pass that note to the callbacks.
 */
#include "ui/common/map/StaticMapPictureFetcher.h"

#include "ui/common/BoundedImageReader.h"

namespace ui {

StaticMapPictureFetcher::StaticMapPictureFetcher(QString host, Arrived arrived, Failed failed)
    : GoogleMapsConnection(std::move(host)), arrived_(std::move(arrived)),
      failed_(std::move(failed)) {}

void StaticMapPictureFetcher::fetch(const StaticMapView& view) {
    setCenter(static_cast<float>(view.latitude), static_cast<float>(view.longitude));
    setZoom(view.zoom);
    setSize(view.size.width(), view.size.height());
    (void)refresh();
}

void StaticMapPictureFetcher::sendRequest(const std::string& target) {
    float latitude = 0.0F;
    float longitude = 0.0F;
    // Read back from the connection, not kept from fetch: a refresh made while busy is sent later,
    // with the newest state, and the centre may have been wrapped or clamped.
    getCenter(&latitude, &longitude, nullptr);
    requested_ = {latitude, longitude, getZoom(), QSize(width(), height())};
    GoogleMapsConnection::sendRequest(target);
}

void StaticMapPictureFetcher::onSucceeded(const QByteArray& body) {
    BoundedImageReader reader(body);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // Not a picture we read: the response counts as failed.
        return;
    }
    GoogleMapsConnection::onSucceeded(body);
    if (arrived_) {
        arrived_(picture, requested_);
    }
}

void StaticMapPictureFetcher::onFailed() {
    GoogleMapsConnection::onFailed();
    if (failed_) {
        failed_(requested_);
    }
}

void StaticMapPictureFetcher::onPictureProgress(long long /*current*/, long long /*total*/) {}

} // namespace ui
