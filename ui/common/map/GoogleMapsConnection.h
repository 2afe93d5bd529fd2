#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace webrequests {
class WRHTTPRequest;
} // namespace webrequests

namespace fwk {

// The model of a static map picture (a centre, a zoom level, a picture size, an image format
// and markers with accuracy rings, in the spherical Mercator projection of 256-pixel tiles)
// and the HTTP exchange that fetches the picture of the current state from the static-map
// image service with one GET. What is done with the picture is a subclass's business
// (onSucceeded). Main thread only.
class GoogleMapsConnection {
public:
    // The response state.
    static constexpr int kStateStarted = 1;
    static constexpr int kStateReceiving = 2;
    static constexpr int kStateChecked = 3;
    static constexpr int kStateSucceeded = 4;
    static constexpr int kStateFailed = 5;

    enum ImageFormat : int { kGif = 0, kJpg = 1, kJpgBaseline = 2, kPng8 = 3, kPng32 = 4 };

    static constexpr int kMinimumZoom = 1;
    static constexpr int kMaximumZoom = 16;
    static constexpr double kMaximumLatitude = 85.0;
    static constexpr const char* kServiceKey =
        "QWERTZUIOpq3z7KLm2NbvC-d-XrTYeUIOPAS4DFGhjk5LZx8CVbNm-QWasERTY-UiOpAsDfghjkLzxcV6BNmQW";

    struct Marker {
        float latitude = 0.0F;
        float longitude = 0.0F;
        // Metres; 0 draws no ring.
        float accuracy = 0.0F;
    };

    // host: "host" or "host:port" of the service; port 80 when none is given.
    explicit GoogleMapsConnection(QString host);
    virtual ~GoogleMapsConnection();
    GoogleMapsConnection(const GoogleMapsConnection&) = delete;
    GoogleMapsConnection& operator=(const GoogleMapsConnection&) = delete;

    // The longitude is brought into [-180, 180] by whole turns, the latitude held to
    // [-85, 85]; a value that is not a number leaves the centre as it is.
    void setCenter(float latitude, float longitude);
    void setSize(int width, int height);
    // Held to [1, 16].
    void setZoom(int zoom);
    // Only stored: the picture in hand stays what it is.
    void setFormat(int format);
    // A view set together and applied in one step.
    void setPendingView(int zoom, float latitude, float longitude);
    void applyPendingView();

    void zoomIn();
    void zoomOut();
    // One level in or out so that the map point at (x, y) pixels from the centre stays under
    // it. The out-values get where that point would be drawn, relative to the centre, after
    // the zoom and before the centre moves (both 0 at the limit, where nothing changes).
    void zoomInAt(int x, int y, int* outX, int* outY);
    void zoomOutAt(int x, int y, int* outX, int* outY);
    // The new centre is the point whose projected position is the old centre's plus (dx, dy)
    // (y grows north).
    void panBy(double dx, double dy);

    // Markers; each change marks the picture dirty.
    int addMarker(float latitude, float longitude, float accuracy);
    void setMarker(int index, float latitude, float longitude, float accuracy);
    // All 0 when index is out of range.
    [[nodiscard]] Marker getMarker(int index) const;
    void setMarkerAtPixel(int index, double dx, double dy);
    virtual void clearMarkers();
    [[nodiscard]] int markerCount() const { return static_cast<int>(markers_.size()); }

    void getCenter(float* latitude, float* longitude, float* zoom) const;
    [[nodiscard]] int getZoom() const { return zoom_; }
    // The zoom minus the zoom of the picture last received; 0 until one was.
    [[nodiscard]] int getZoomDelta() const;
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] bool isDirty() const { return dirty_; }
    [[nodiscard]] bool isRefreshPending() const { return refreshPending_; }
    [[nodiscard]] int responseState() const { return state_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] const QString& host() const { return host_; }

    // Fetches the picture when it is dirty and nothing is under way (true); otherwise the
    // refresh waits for the answer under way (false).
    bool refresh();

    // The request's target for the current state: "/staticmap?center=...&key=...". Numbers
    // are written with "." as decimal separator whatever the locale.
    [[nodiscard]] std::string requestTarget() const;

    // The answer: checks the status line (" 200 "), the body (not empty) and the
    // Content-Length header against the body, runs the succeeded or the failed hook, ends the
    // exchange and runs a pending refresh.
    void responseArrived(const std::string& statusLine,
                         const std::optional<std::string>& contentLength, const QByteArray& body);
    // The exchange failed before an answer: the failed hook, and the pending refresh.
    void connectionFailed();
    // Part of the body arrived.
    void progressArrived(long long current, long long total);

protected:
    // Sends the GET for the target; the answer comes back through responseArrived,
    // connectionFailed and progressArrived. Over the HTTP library by default.
    virtual void sendRequest(const std::string& target);
    // The checked picture; the state becomes succeeded.
    virtual void onSucceeded(const QByteArray& body);
    virtual void onFailed();
    virtual void onPictureProgress(long long current, long long total) = 0;

    void setResponseState(int state) { state_ = state; }

private:
    void markDirty() { dirty_ = true; }
    void zoomAt(int step, int x, int y, int* outX, int* outY);
    void finishExchange();

    QString host_;
    std::vector<Marker> markers_;
    float pendingLatitude_ = 0.0F;
    float pendingLongitude_ = 0.0F;
    int pendingZoom_ = 12;
    float latitude_ = 0.0F;
    float longitude_ = 0.0F;
    int zoom_ = 12;
    int width_ = 100;
    int height_ = 100;
    int shownZoom_ = 0;
    int requestedZoom_ = 0;
    int format_ = kPng8;
    int state_ = kStateStarted;
    bool dirty_ = true;
    bool busy_ = false;
    bool refreshPending_ = false;

    struct Exchange;
    std::shared_ptr<Exchange> exchange_;
};

} // namespace fwk
