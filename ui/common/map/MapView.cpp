/*
 * Paints the map in layers and leaves every decision on position to MapViewController. Setters and
 * resizes go to the controller, which works out placements and calls back with update(); the next
 * paint reads ground, tiles and markers from it. Tile bytes are decoded here when first painted
 * and kept in Pictures under the tile's key. Tiles or a picture are asked for only once a resize
 * has given the controller a non-empty size.
 */
#include "ui/common/map/MapView.h"

#include "core/quorvane/MapTileManager.h"
#include "ui/common/BoundedImageReader.h"
#include "ui/common/map/MapViewController.h"
#include "ui/common/map/StaticMapPictureFetcher.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <map>

namespace ui {

namespace {

const QColor kGridGround(232, 230, 226);
const QColor kGridLine(208, 204, 196);
const QColor kRingFill(0x86, 0xa2, 0xcd, 56);
const QColor kRingLine(0x86, 0xa2, 0xcd);
const QColor kPin(214, 56, 48);
const QColor kCallout(255, 255, 255, 236);

// At most this many decoded tiles are kept; a view shows far fewer.
constexpr std::size_t kDecodedTiles = 48;

// The origin must not lie right of or below the area's top left, or the part before it gets no
// lines; gridOrigin gives coordinates in (-256, 0]. With an origin x of -100 the loop tries -100,
// -36, 28, 92 and skips the first two.
void drawGrid(QPainter& painter, const QRectF& area, QPointF origin) {
    painter.fillRect(area, kGridGround);
    painter.setPen(QPen(kGridLine, 1));
    constexpr double kStep = 256.0 / 4.0;
    for (double x = origin.x(); x < area.right(); x += kStep) {
        if (x >= area.left()) {
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        }
    }
    for (double y = origin.y(); y < area.bottom(); y += kStep) {
        if (y >= area.top()) {
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
    }
}

void drawPin(QPainter& painter, QPointF point) {
    QPainterPath pin;
    // The tip is the marker's exact point; the head is a circle of radius 7 centred 16 pixels
    // higher, so the pin is 23 pixels tall.
    const QPointF head(point.x(), point.y() - 16.0);
    pin.moveTo(point);
    pin.lineTo(head.x() - 5.5, head.y() + 3.5);
    // Qt counts angles counter-clockwise from three o'clock: the arc runs clockwise from the lower
    // left (212 degrees) over the top to the lower right (-32), and closing the path returns to
    // the tip.
    pin.arcTo(QRectF(head.x() - 7.0, head.y() - 7.0, 14.0, 14.0), 212.0, -244.0);
    pin.closeSubpath();
    painter.setPen(QPen(kPin.darker(140), 1));
    painter.setBrush(kPin);
    painter.drawPath(pin);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(head, 2.5, 2.5);
}

// The tile server's notices in the bottom right corner, as text.
void drawAttribution(QPainter& painter, const QString& notices) {
    if (notices.isEmpty()) {
        return;
    }
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRect area = painter.viewport();
    const QString text = metrics.elidedText(notices, Qt::ElideLeft, area.width() - 8);
    // QRect's right() and bottom() are the last pixels inside, so offsets of 7 and 3 with padding
    // of 8 and 4 end the box exactly at the viewport's edges.
    const QRectF box(area.right() - metrics.horizontalAdvance(text) - 7.0,
                     area.bottom() - metrics.height() - 3.0, metrics.horizontalAdvance(text) + 8.0,
                     metrics.height() + 4.0);
    painter.fillRect(box, QColor(255, 255, 255, 170));
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

struct MapView::Pictures {
    struct Decoded {
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        QImage image;
    };
    std::map<std::string, Decoded> tiles;

    // The reference points into the map and holds until trim drops the entry, so the image must be
    // drawn before trim runs. A tile without bytes adds no entry.
    const QImage& tile(const MapTilePlacement& placement) {
        static const QImage none;
        const fwk::MapTile* const tile = placement.tile;
        if (tile == nullptr || !tile->isAnswered() || tile->dataSize() == 0) {
            return none;
        }
        Decoded& decoded = tiles[placement.key];
        // The address and size of the bytes stand for their content: only a change of either
        // decodes again. A null image from the reader is kept too, so the same bytes are not
        // retried at every paint.
        if (decoded.data != tile->data().data() || decoded.size != tile->dataSize()) {
            const QByteArray bytes(reinterpret_cast<const char*>(tile->data().data()),
                                   static_cast<qsizetype>(tile->dataSize()));
            BoundedImageReader reader(bytes);
            decoded = {tile->data().data(), tile->dataSize(), reader.read()};
        }
        return decoded.image;
    }

    // Forgets the tiles that left the view once there are too many.
    void trim(const std::vector<MapTilePlacement>& placements) {
        // Tiles in view stay even if they alone exceed the limit. A key placed twice is inserted
        // once, and copied entries share their pixels.
        if (tiles.size() <= kDecodedTiles) {
            return;
        }
        std::map<std::string, Decoded> kept;
        for (const MapTilePlacement& placement : placements) {
            if (const auto found = tiles.find(placement.key); found != tiles.end()) {
                kept.insert(*found);
            }
        }
        tiles = std::move(kept);
    }
};

MapView::MapView(QWidget* parent) : MapView(MapSources::configured(), parent) {}

MapView::MapView(MapSources sources, QWidget* parent)
    : QWidget(parent), pictures_(std::make_unique<Pictures>()) {
    std::unique_ptr<StaticMapFetcher> fetcher;
    if (sources.tiles == nullptr && !sources.staticMapHost.isEmpty()) {
        // The fetcher is built before controller_ is set, because the controller takes ownership
        // of it. Its callbacks use controller_, so they must not run before this constructor has
        // assigned it.
        fetcher = std::make_unique<StaticMapPictureFetcher>(
            sources.staticMapHost,
            [this](const QImage& picture, const StaticMapView& view) {
                controller_->staticPictureArrived(picture, view);
            },
            [this](const StaticMapView& view) { controller_->staticPictureFailed(view); });
    }
    controller_ = std::make_unique<MapViewController>(
        sources.tiles, std::move(fetcher), [this] { update(); },
        [this] { emit finishedLoadingMap(); });
    // Qt then does not clear the widget before painting, which works because drawGrid fills the
    // whole area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
}

// Defined here because deleting through unique_ptr needs the complete types, which the header only
// declares.
MapView::~MapView() = default;

void MapView::setCenter(double latitude, double longitude) {
    controller_->setCenter(latitude, longitude);
}

double MapView::centerLatitude() const {
    return controller_->centerLatitude();
}

double MapView::centerLongitude() const {
    return controller_->centerLongitude();
}

void MapView::setZoom(int zoom) {
    controller_->setZoom(zoom);
}

int MapView::zoom() const {
    return controller_->zoom();
}

int MapView::addMarker(const MapMarker& marker) {
    return controller_->addMarker(marker);
}

void MapView::setMarker(int index, const MapMarker& marker) {
    controller_->setMarker(index, marker);
}

int MapView::markerCount() const {
    return controller_->markerCount();
}

MapMarker MapView::marker(int index) const {
    return controller_->marker(index);
}

void MapView::clearMarkers() {
    controller_->clearMarkers();
}

void MapView::selectMarker(int index) {
    controller_->selectMarker(index);
}

int MapView::selectedMarker() const {
    return controller_->selectedMarker();
}

MapGround MapView::ground() const {
    return controller_->ground();
}

QSize MapView::sizeHint() const {
    return {400, 300};
}

const MapViewController& MapView::controller() const {
    return *controller_;
}

// Qt sends a resize before the widget is first shown, and that first size starts the tile or
// picture requests.
void MapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controller_->setViewSize(size());
}

void MapView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF area(rect());
    const MapViewController& map = *controller_;

    // Drawn under every ground, so the grid shows through where a tile is missing or a static
    // picture does not reach.
    drawGrid(painter, area, map.gridOrigin());
    switch (map.ground()) {
    case MapGround::Tiles:
        for (const MapTilePlacement& placement : map.tilePlacements()) {
            const QImage& image = pictures_->tile(placement);
            if (!image.isNull()) {
                painter.drawImage(placement.rect, image);
            }
        }
        pictures_->trim(map.tilePlacements());
        drawAttribution(painter, map.attribution());
        break;
    case MapGround::StaticPicture:
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(map.staticPictureRect(), map.staticPicture());
        break;
    case MapGround::Grid:
        break;
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::vector<MapMarkerPlacement> placements = map.markerPlacements();
    // Separate passes keep the layers apart: all rings come first so that none tints a neighbour's
    // pin, and the title comes last so that no marker covers it.
    for (const MapMarkerPlacement& placement : placements) {
        if (placement.ringRadius > 0.0) {
            painter.setPen(QPen(kRingLine, 2));
            painter.setBrush(kRingFill);
            painter.drawEllipse(placement.point, placement.ringRadius, placement.ringRadius);
        }
    }
    for (const MapMarkerPlacement& placement : placements) {
        const MapMarker marker = map.marker(placement.index);
        if (marker.picture.isNull()) {
            drawPin(painter, placement.point);
        } else {
            // Measured in device-independent pixels: a 64 by 64 image with a pixel ratio of 2 is
            // drawn 32 by 32. Its bottom centre sits on the marker's point.
            const QSizeF size = marker.picture.deviceIndependentSize();
            painter.drawImage(QRectF(placement.point.x() - size.width() / 2.0,
                                     placement.point.y() - size.height(), size.width(),
                                     size.height()),
                              marker.picture);
        }
    }
    for (const MapMarkerPlacement& placement : placements) {
        const MapMarker marker = map.marker(placement.index);
        if (!placement.selected || marker.title.isEmpty()) {
            continue;
        }
        // The title comes from other people: drawn as text, never read as markup.
        const QFontMetrics metrics(font());
        // The marker's height above its point plus a gap: 23 pixels of pin and 3 of air, or the
        // picture's height and 4.
        const double above =
            marker.picture.isNull() ? 26.0 : marker.picture.deviceIndependentSize().height() + 4.0;
        const QString title = metrics.elidedText(marker.title, Qt::ElideRight, width() - 24);
        const QRectF box(placement.point.x() - (metrics.horizontalAdvance(title) + 16) / 2.0,
                         placement.point.y() - above - metrics.height() - 8.0,
                         metrics.horizontalAdvance(title) + 16.0, metrics.height() + 8.0);
        painter.setPen(QPen(QColor(0, 0, 0, 80), 1));
        painter.setBrush(kCallout);
        painter.drawRoundedRect(box, 5.0, 5.0);
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, title);
    }
}

} // namespace ui
