/*
 * Drives a real map view against a loopback picture server and samples the pixels it paints. The
 * server script prints its port, the view is pointed at that port, and the main queue is pumped by
 * hand until the view signals that its map has loaded. A grab of the widget is then compared at
 * points on the land, on the marker and in its ring.
 */
#include "ui/common/map/MapView.h"

#include "support/webrequests/WRHTTPRequest.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TestApplication.h"
#include "ui/common/map/MapProjection.h"
#include "ui/common/map/MapViewController.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#ifndef QV_MAPS_SERVER_SCRIPT
#error "QV_MAPS_SERVER_SCRIPT names tests/server/maps.py"
#endif

namespace {

using namespace std::chrono_literals;

// The ground of the loopback server's pictures (tests/server/maps.py).
const QColor kLand(236, 232, 220);

TEST(MapViewGuiTest, TheViewPaintsTheStaticMapWithTheMarkerAndItsRing) {
    qvtest::testApplication<QApplication>();
    qvtest::PumpableMainQueue mainQueue;
    const qvtest::ScopedMainQueue binding(mainQueue);
    const qvtest::ScopedNoHttpProxy noProxy;
    qvtest::ScriptProcess server("python3", QV_MAPS_SERVER_SCRIPT);
    // atoi gives 0 for a line without a leading number, so one comparison catches every answer
    // that is no port.
    const int port = std::atoi(server.readLine(20s).c_str());
    ASSERT_NE(port, 0) << "the map test server did not start";

    QImage marker(10, 10, QImage::Format_RGB32);
    marker.fill(QColor(0, 0, 255));
    const double latitude = 52.52;
    const double longitude = 13.405;
    const double ringPixels = 40.0;
    {
        // This scope destroys the view before the request queue is drained, while the main queue
        // is still bound.
        ui::MapView view(ui::MapSources{nullptr, QStringLiteral("127.0.0.1:%1").arg(port)});
        bool loaded = false;
        QObject::connect(&view, &ui::MapView::finishedLoadingMap, [&] { loaded = true; });
        view.resize(300, 200);
        view.setCenter(latitude, longitude);
        // The radius is in metres: 40 pixels times the metres per pixel at level 12 and this
        // latitude.
        view.addMarker({latitude, longitude,
                        ringPixels * ui::MapProjection::metresPerPixel(latitude, 12),
                        QStringLiteral("Me"), marker});
        view.show();
        EXPECT_EQ(view.ground(), ui::MapGround::Grid);
        ASSERT_TRUE(mainQueue.pumpUntil([&] { return loaded; }));
        EXPECT_EQ(view.ground(), ui::MapGround::StaticPicture);

        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(300, 200));
        // The picture's land fills most of what is neither marker nor ring.
        int land = 0;
        for (int x = 0; x < 300; x += 5) {
            // Row 10 lies 90 pixels above the centre, clear of the 40 pixel ring. More than half
            // of its 60 samples must be land.
            land += shot.pixelColor(x, 10) == kLand ? 1 : 0;
        }
        EXPECT_GT(land, 30);
        // The marker's picture stands on the centre, its ring around it.
        EXPECT_EQ(shot.pixelColor(150, 95), QColor(0, 0, 255));
        // 25 right and 10 down is about 27 pixels from the centre: past the marker, within the
        // ring. The last sample, 60 and 40 away, is about 72 out.
        const QColor inRing = shot.pixelColor(150 + 25, 100 + 10);
        EXPECT_NE(inRing, kLand);
        EXPECT_GT(inRing.blue(), inRing.red());
        EXPECT_EQ(shot.pixelColor(150 + 60, 100 + 40), kLand) << "outside the ring";
        view.hide();
    }
    (void)mainQueue.pumpUntil(
        [] { return webrequests::WRHTTPRequest::sharedQueue().operationCount() == 0; }, 5s);
}

} // namespace
