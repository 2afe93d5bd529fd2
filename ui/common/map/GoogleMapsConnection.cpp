/*
 * Keeps the view of a static map, turns it into a request target and fetches the picture with one
 * GET at a time. A change to the view or the markers sets the dirty flag; refresh() sends only
 * when the state is dirty and nothing is under way, and otherwise leaves a pending mark. The
 * request's callbacks reach the object through a shared Exchange whose owner pointer is cleared
 * when the object goes. Success and failure both run a hook, release the exchange and then run the
 * pending refresh, so a refresh asked for during a fetch follows it.
 */
#include "ui/common/map/GoogleMapsConnection.h"

#include "support/webrequests/WRHTTPRequest.h"
#include "ui/common/map/MapProjection.h"

#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace fwk {

namespace MP = ui::MapProjection;

namespace {

// "%f": six decimals and "." whatever the process's locale.
void appendNumber(std::string& out, double value) {
    // Room for any finite float with six decimals (up to 39 digits before the point). A double too
    // long for the buffer is left out, not cut.
    char text[64];
    const auto [end, error] =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, 6);
    if (error == std::errc()) {
        out.append(text, end);
    }
}

void appendInt(std::string& out, int value) {
    out += std::to_string(value);
}

void appendPoint(std::string& out, double latitude, double longitude) {
    appendNumber(out, latitude);
    out += ',';
    appendNumber(out, longitude);
}

// An unknown number adds no parameter, so the service's own default applies.
const char* formatPart(int format) {
    switch (format) {
    case GoogleMapsConnection::kGif:
        return "&format=gif";
    case GoogleMapsConnection::kJpg:
        return "&format=jpg";
    case GoogleMapsConnection::kJpgBaseline:
        return "&format=jpg-baseline";
    case GoogleMapsConnection::kPng8:
        return "&format=png8";
    case GoogleMapsConnection::kPng32:
        return "&format=png32";
    default:
        return "";
    }
}

// The accuracy ring: 13 points around the marker, every other one with a dent to 0.8 of the
// radius, drawn twice (a dark edge under a light line).
void appendRing(std::string& out, const GoogleMapsConnection::Marker& marker) {
    const double latitude = marker.latitude;
    const double longitude = marker.longitude;
    // Metres become degrees of latitude: a 360th of the circumference gives 1. Degrees of
    // longitude shrink with the cosine of the latitude, so the east-west offset is divided by k;
    // at latitude 60, k is 0.5 and the offset doubles, which keeps the ring round on the map.
    const double r = static_cast<double>(marker.accuracy) * 360.0 / MP::kEarthCircumference;
    const double k = std::cos(MP::radians(latitude));
    std::string points;
    const auto add = [&](double radius, double t) {
        if (!points.empty()) {
            points += '|';
        }
        appendPoint(points, latitude + radius * std::cos(t), longitude + radius / k * std::sin(t));
    };
    // Steps of 30 degrees (pi / 6), starting north; i = 12 repeats the start and closes the ring.
    // Each even i visits the rim, the dent and the rim again, so 13 + 7 * 2 = 27 points are
    // written.
    for (int i = 0; i <= 12; ++i) {
        const double t = i * 0.5235988;
        add(r, t);
        if (i % 2 == 0) {
            add(0.8 * r, t);
            add(r, t);
        }
    }
    out += "&path=rgba:0x333333ff,weight:4|";
    out += points;
    out += "&path=rgba:0x86a2cdff,weight:2|";
    out += points;
}

// A header's number as the C library's atoi reads it, cut to 32 bits.
std::int32_t headerNumber(const std::optional<std::string>& text) {
    if (!text) {
        return 0;
    }
    const char* at = text->c_str();
    while (*at == ' ' || *at == '\t') {
        ++at;
    }
    // Stays 0 when the text does not begin with a number; "1234abc" gives 1234. The cast keeps the
    // low 32 bits, so 4294967301 becomes 5.
    long long value = 0;
    (void)std::from_chars(at, text->c_str() + text->size(), value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

} // namespace

// Ties one request's callbacks to the connection that sent it. A null owner means that nobody
// wants the answer any more.
struct GoogleMapsConnection::Exchange {
    GoogleMapsConnection* owner = nullptr;
    std::shared_ptr<webrequests::WRHTTPRequest> request;
};

GoogleMapsConnection::GoogleMapsConnection(QString host) : host_(std::move(host)) {
    zoom_ = std::clamp(pendingZoom_, kMinimumZoom, kMaximumZoom);
    // Runs this class's version even when a subclass overrides it, because the derived part does
    // not exist yet during construction.
    clearMarkers();
}

GoogleMapsConnection::~GoogleMapsConnection() {
    if (exchange_ != nullptr) {
        // Cleared before the cancel, so that a callback arriving during or after it finds no owner
        // and cannot call into an object that is being destroyed.
        exchange_->owner = nullptr;
        if (exchange_->request != nullptr) {
            exchange_->request->clearDelegatesAndCancel();
        }
    }
}

void GoogleMapsConnection::setCenter(float latitude, float longitude) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        return;
    }
    // fmod leaves less than one turn, with the sign of the input, so one correction is enough: 550
    // becomes 190 and then -170.
    float wrapped = std::fmod(longitude, 360.0F);
    if (wrapped > 180.0F) {
        wrapped -= 360.0F;
    } else if (wrapped < -180.0F) {
        wrapped += 360.0F;
    }
    const auto limit = static_cast<float>(kMaximumLatitude);
    const float clamped = std::clamp(latitude, -limit, limit);
    // Compared after wrapping and clamping, so that an equivalent place (370 for 10) does not
    // cause another fetch.
    if (clamped != latitude_ || wrapped != longitude_) {
        latitude_ = clamped;
        longitude_ = wrapped;
        markDirty();
    }
}

void GoogleMapsConnection::setSize(int width, int height) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        markDirty();
    }
}

void GoogleMapsConnection::setZoom(int zoom) {
    const int clamped = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    if (clamped != zoom_) {
        zoom_ = clamped;
        markDirty();
    }
}

void GoogleMapsConnection::setFormat(int format) {
    format_ = format;
}

// Held as given: range checks and the dirty mark come only when applyPendingView() passes the
// values to the setters.
void GoogleMapsConnection::setPendingView(int zoom, float latitude, float longitude) {
    pendingZoom_ = zoom;
    pendingLatitude_ = latitude;
    pendingLongitude_ = longitude;
}

void GoogleMapsConnection::applyPendingView() {
    setCenter(pendingLatitude_, pendingLongitude_);
    setZoom(pendingZoom_);
}

void GoogleMapsConnection::zoomIn() {
    setZoom(zoom_ + 1);
}

void GoogleMapsConnection::zoomOut() {
    setZoom(zoom_ - 1);
}

void GoogleMapsConnection::zoomInAt(int x, int y, int* outX, int* outY) {
    zoomAt(1, x, y, outX, outY);
}

void GoogleMapsConnection::zoomOutAt(int x, int y, int* outX, int* outY) {
    zoomAt(-1, x, y, outX, outY);
}

void GoogleMapsConnection::zoomAt(int step, int x, int y, int* outX, int* outY) {
    const int next = zoom_ + step;
    if (next < kMinimumZoom || next > kMaximumZoom) {
        if (outX != nullptr) {
            *outX = 0;
        }
        if (outY != nullptr) {
            *outY = 0;
        }
        return;
    }
    // The point under (x, y) (y grows downwards on the screen), projected at the new zoom;
    // the new centre lies (x, y) pixels away from it.
    const MP::Point centre = MP::project(latitude_, longitude_, zoom_);
    const double pointX = centre.x + x;
    const double pointY = centre.y - y;
    // One zoom level doubles or halves every projected coordinate. With the centre at x = 100 and
    // the cursor 10 to the right, the point is at 110; zooming in moves it to 220, and a centre of
    // 210 leaves it 10 to the right again. The sign of y is reversed because projected y grows
    // north.
    const double scale = step > 0 ? 2.0 : 0.5;
    const double newX = pointX * scale - x;
    const double newY = pointY * scale + y;
    if (outX != nullptr) {
        *outX = static_cast<int>(std::lround(x * scale));
    }
    if (outY != nullptr) {
        *outY = static_cast<int>(std::lround(y * scale));
    }
    setZoom(next);
    setCenter(static_cast<float>(MP::latitudeAt(newY, next)),
              static_cast<float>(MP::longitudeAt(newX, next)));
}

// The shift is made in projected pixels at the current zoom and then converted back; setCenter()
// still stops the latitude at its limit and wraps the longitude.
void GoogleMapsConnection::panBy(double dx, double dy) {
    const MP::Point centre = MP::project(latitude_, longitude_, zoom_);
    setCenter(static_cast<float>(MP::latitudeAt(centre.y + dy, zoom_)),
              static_cast<float>(MP::longitudeAt(centre.x + dx, zoom_)));
}

int GoogleMapsConnection::addMarker(float latitude, float longitude, float accuracy) {
    markers_.push_back({latitude, longitude, accuracy});
    markDirty();
    // The index stays valid until clearMarkers(), as markers are only appended or replaced in
    // place.
    return static_cast<int>(markers_.size()) - 1;
}

void GoogleMapsConnection::setMarker(int index, float latitude, float longitude, float accuracy) {
    if (index < 0 || index >= markerCount()) {
        return;
    }
    markers_[static_cast<std::size_t>(index)] = {latitude, longitude, accuracy};
    markDirty();
}

GoogleMapsConnection::Marker GoogleMapsConnection::getMarker(int index) const {
    if (index < 0 || index >= markerCount()) {
        return {};
    }
    return markers_[static_cast<std::size_t>(index)];
}

void GoogleMapsConnection::setMarkerAtPixel(int index, double dx, double dy) {
    if (index < 0 || index >= markerCount()) {
        return;
    }
    // A linear step from the centre, not a full projection. A pixel is 360 / worldSize degrees of
    // longitude, and the cosine of the centre's latitude times that in latitude: at zoom 1 and
    // latitude 60, about 0.703 and 0.352. Here dy grows north, and the marker keeps its accuracy.
    const double degreesPerPixel = 360.0 / MP::worldSize(zoom_);
    Marker& marker = markers_[static_cast<std::size_t>(index)];
    marker.latitude =
        static_cast<float>(latitude_ + std::cos(MP::radians(latitude_)) * degreesPerPixel * dy);
    marker.longitude = static_cast<float>(longitude_ + degreesPerPixel * dx);
    markDirty();
}

void GoogleMapsConnection::clearMarkers() {
    markers_.clear();
    markDirty();
}

void GoogleMapsConnection::getCenter(float* latitude, float* longitude, float* zoom) const {
    if (latitude != nullptr) {
        *latitude = latitude_;
    }
    if (longitude != nullptr) {
        *longitude = longitude_;
    }
    if (zoom != nullptr) {
        *zoom = static_cast<float>(zoom_);
    }
}

int GoogleMapsConnection::getZoomDelta() const {
    // 0 can stand for "no picture yet" because the lowest zoom is 1. A picture fetched at 12 with
    // the zoom now at 14 gives 2.
    return shownZoom_ == 0 ? 0 : zoom_ - shownZoom_;
}

bool GoogleMapsConnection::refresh() {
    if (!busy_ && dirty_) {
        // The flags change before sending, so a change made while the request is under way marks
        // the state dirty again. The zoom is remembered because zoom_ may have moved on when the
        // answer comes.
        refreshPending_ = false;
        dirty_ = false;
        busy_ = true;
        requestedZoom_ = zoom_;
        sendRequest(requestTarget());
        return true;
    }
    refreshPending_ = true;
    return false;
}

// A new connection without markers gives
// "/staticmap?center=0.000000,0.000000&zoom=12&size=100x100&format=png8&sensor=false&key=" and the
// key. Each marker's ring directly follows its own parameter.
std::string GoogleMapsConnection::requestTarget() const {
    std::string target = "/staticmap?center=";
    appendPoint(target, latitude_, longitude_);
    target += "&zoom=";
    appendInt(target, zoom_);
    for (const Marker& marker : markers_) {
        target += "&markers=";
        appendPoint(target, marker.latitude, marker.longitude);
        target += ",smallred";
        if (marker.accuracy != 0.0F) {
            appendRing(target, marker);
        }
    }
    target += "&size=";
    appendInt(target, width_);
    target += 'x';
    appendInt(target, height_);
    target += formatPart(format_);
    target += "&sensor=false&key=";
    target += kServiceKey;
    return target;
}

void GoogleMapsConnection::sendRequest(const std::string& target) {
    QString base = QStringLiteral("http://") + host_;
    // Tolerant parsing is needed for the "|" between ring points, which strict parsing refuses.
    const std::shared_ptr<webrequests::WRHTTPRequest> request =
        webrequests::WRHTTPRequest::requestWithURL(
            QUrl(base + QString::fromStdString(target), QUrl::TolerantMode));
    request->setUseHTTPVersionOne(true);
    // The body's length is checked against Content-Length as it came: it must not be
    // inflated on the way, nor come from a cache, nor from elsewhere.
    request->setAllowCompressedResponse(false);
    request->setDownloadCache(nullptr);
    request->setShouldRedirect(false);
    request->addRequestHeader("Cache-Control", "no-cache");

    if (exchange_ != nullptr) {
        exchange_->owner = nullptr;
    }
    exchange_ = std::make_shared<Exchange>();
    exchange_->owner = this;
    exchange_->request = request;
    // The callbacks hold the exchange weakly, because the exchange holds the request: a strong
    // reference would let the two keep each other alive.
    const std::weak_ptr<Exchange> weak = exchange_;
    request->setBytesReceivedBlock([weak](long long amount, unsigned long long total) {
        const std::shared_ptr<Exchange> exchange = weak.lock();
        if (exchange != nullptr && exchange->owner != nullptr) {
            exchange->owner->progressArrived(amount, static_cast<long long>(total));
        }
    });
    request->setCompletionBlock([weak] {
        // This local reference keeps the exchange and its request alive to the end of the
        // callback, although finishExchange() drops the member's reference on the way.
        const std::shared_ptr<Exchange> exchange = weak.lock();
        if (exchange == nullptr || exchange->owner == nullptr) {
            return;
        }
        const auto data = exchange->request->responseData();
        const auto headers = exchange->request->responseHeaders();
        QByteArray body;
        if (data.has_value()) {
            body = QByteArray(reinterpret_cast<const char*>(data->data()),
                              static_cast<qsizetype>(data->size()));
        }
        exchange->owner->responseArrived(exchange->request->responseStatusMessage(),
                                         headers ? headers->value("Content-Length") : std::nullopt,
                                         body);
    });
    request->setFailedBlock([weak] {
        const std::shared_ptr<Exchange> exchange = weak.lock();
        if (exchange != nullptr && exchange->owner != nullptr) {
            exchange->owner->connectionFailed();
        }
    });
    request->startAsynchronous();
}

void GoogleMapsConnection::progressArrived(long long current, long long total) {
    state_ = kStateReceiving;
    onPictureProgress(current, total);
}

void GoogleMapsConnection::responseArrived(const std::string& statusLine,
                                           const std::optional<std::string>& contentLength,
                                           const QByteArray& body) {
    // Replaces any success left from an earlier picture, so that the test after the hook sees only
    // what this answer brought.
    state_ = kStateChecked;
    // A missing Content-Length reads as 0 and so never matches, since the body must not be empty.
    const bool ok = statusLine.find(" 200 ") != std::string::npos && !body.isEmpty() &&
                    headerNumber(contentLength) == body.size();
    if (ok) {
        onSucceeded(body);
        // Set after the hook, so getZoomDelta() called inside onSucceeded() still measures against
        // the previous picture.
        shownZoom_ = requestedZoom_;
    }
    if (state_ != kStateSucceeded) {
        onFailed();
    }
    finishExchange();
}

void GoogleMapsConnection::connectionFailed() {
    onFailed();
    finishExchange();
}

// The order matters: the old exchange goes and busy_ falls before refresh(), which would otherwise
// refuse to send, and whose new exchange must not be the one released here.
void GoogleMapsConnection::finishExchange() {
    if (exchange_ != nullptr) {
        exchange_->owner = nullptr;
        exchange_.reset();
    }
    busy_ = false;
    if (refreshPending_) {
        (void)refresh();
    }
}

// An override must leave the state at succeeded, for example by calling this one; with any other
// state responseArrived() goes on to onFailed().
void GoogleMapsConnection::onSucceeded(const QByteArray& /*body*/) {
    state_ = kStateSucceeded;
}

void GoogleMapsConnection::onFailed() {
    state_ = kStateFailed;
}

} // namespace fwk
