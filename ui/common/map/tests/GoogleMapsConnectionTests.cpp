/*
 * Checks the static-map connection from two sides. Most tests use a connection that records its
 * request targets and sends nothing, so the test itself plays the server through responseArrived
 * or connectionFailed. The fixture at the end runs real exchanges with a Python script on the
 * loopback address, where answers come in only while the test pumps the main queue.
 */
#include "ui/common/map/GoogleMapsConnection.h"

#include "support/webrequests/WRHTTPRequest.h"
#include "tests/support/Bindings.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TestApplication.h"
#include "ui/common/map/MapProjection.h"

#include <QApplication>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#ifndef QV_MAPS_SERVER_SCRIPT
#error "QV_MAPS_SERVER_SCRIPT names tests/server/maps.py"
#endif

namespace {

using namespace std::chrono_literals;

// Built from the connection's own constant, so comparisons of whole targets hold whatever the key
// is; its length is checked on its own.
const std::string kKeyPart =
    std::string("&sensor=false&key=") + fwk::GoogleMapsConnection::kServiceKey;

// Sends nothing: keeps the targets and lets the test answer.
class RecordingConnection final : public fwk::GoogleMapsConnection {
public:
    RecordingConnection() : GoogleMapsConnection(QStringLiteral("maps.test")) {}

    std::vector<std::string> targets;
    std::vector<QByteArray> pictures;
    int failures = 0;

protected:
    // As nothing goes out, the connection stays busy after a refresh until the test calls
    // responseArrived or connectionFailed.
    void sendRequest(const std::string& target) override { targets.push_back(target); }
    void onSucceeded(const QByteArray& body) override {
        // The base handler runs first, as in the real subclasses, so that the connection's own
        // handling of an answer is part of what is tested.
        GoogleMapsConnection::onSucceeded(body);
        pictures.push_back(body);
    }
    void onFailed() override {
        GoogleMapsConnection::onFailed();
        ++failures;
    }
    void onPictureProgress(long long, long long) override {}
};

TEST(GoogleMapsConnectionTest, TheRequestTargetOfTheStartingState) {
    RecordingConnection maps;
    EXPECT_EQ(std::string(fwk::GoogleMapsConnection::kServiceKey).size(), 86U);
    EXPECT_EQ(maps.requestTarget(),
              "/staticmap?center=0.000000,0.000000&zoom=12&size=100x100&format=png8" + kKeyPart);
}

TEST(GoogleMapsConnectionTest, CentresAreWrappedAndClampedAndNonNumbersIgnored) {
    struct Case {
        float latitude, longitude, wantLatitude, wantLongitude;
    };
    // Latitude is clamped to 85 degrees either way, longitude wrapped by whole turns: 190 - 360 =
    // -170 and 540 - 360 = 180. Both 180 and -180 stay as they are. The 1e30 case needs a
    // remainder: a loop subtracting 360 would never end, since at that size the float does not
    // change.
    const Case cases[] = {
        {89.0F, 190.0F, 85.0F, -170.0F}, {-89.0F, -190.0F, -85.0F, 170.0F},
        {10.0F, 540.0F, 10.0F, 180.0F},  {10.0F, -180.0F, 10.0F, -180.0F},
        {0.0F, 720.0F, 0.0F, 0.0F},      {45.5F, 1e30F, 45.5F, std::fmod(1e30F, 360.0F)},
    };
    for (const Case& c : cases) {
        RecordingConnection maps;
        maps.setCenter(c.latitude, c.longitude);
        // None of the cases wants -1, so a getter that wrote nothing would be noticed.
        float latitude = -1.0F;
        float longitude = -1.0F;
        float zoom = 0.0F;
        maps.getCenter(&latitude, &longitude, &zoom);
        EXPECT_EQ(latitude, c.wantLatitude) << c.latitude << "," << c.longitude;
        EXPECT_EQ(longitude, c.wantLongitude) << c.latitude << "," << c.longitude;
        EXPECT_EQ(zoom, 12.0F);
    }
    RecordingConnection maps;
    maps.setCenter(1.0F, 2.0F);
    // One bad coordinate rejects the whole call: the valid 3.0 and 4.0 beside the NaN and the
    // infinity must not get through either, which leaves the centre at 1, 2.
    maps.setCenter(std::numeric_limits<float>::quiet_NaN(), 3.0F);
    maps.setCenter(4.0F, std::numeric_limits<float>::infinity());
    EXPECT_EQ(maps.requestTarget().substr(0, 37), "/staticmap?center=1.000000,2.000000&z");
}

TEST(GoogleMapsConnectionTest, MarkersWithoutAccuracyAddNoRingAndOthersAddTheirRingTwice) {
    RecordingConnection maps;
    maps.setCenter(52.52F, 13.405F);
    // Above the highest zoom, so the targets below say zoom=16.
    maps.setZoom(20);
    maps.setSize(320, 240);
    maps.setFormat(fwk::GoogleMapsConnection::kPng32);
    EXPECT_EQ(maps.addMarker(52.52F, 13.405F, 0.0F), 0);
    EXPECT_EQ(maps.requestTarget(), "/staticmap?center=52.520000,13.405000&zoom=16"
                                    "&markers=52.520000,13.405000,smallred&size=320x240"
                                    "&format=png32" +
                                        kKeyPart);

    // About 1 degree of latitude: the ring's points are easy to read.
    maps.clearMarkers();
    // The index starts at 0 again after clearMarkers. The accuracy is a radius in metres, and
    // 111319.9 is one degree along the equator.
    EXPECT_EQ(maps.addMarker(10.0F, 20.0F, 111319.9F), 0);
    // Twelve points, 30 degrees apart, starting in the north. At each multiple of 60 degrees the
    // line also runs in to 0.8 of the radius and back: at 60 degrees the latitudes are 10 + 0.5 =
    // 10.5, then 10 + 0.8 * 0.5 = 10.4, then 10.5 again. Longitudes are stretched by 1 / cos(10
    // degrees), hence 21.015427 due east. The last digits pin the rounding too: 10.866025 at 30
    // degrees but 10.866026 at 330.
    const std::string ring =
        "11.000000,20.000000|10.800000,20.000000|11.000000,20.000000|10.866025,20.507713|"
        "10.500000,20.879385|10.400000,20.703508|10.500000,20.879385|10.000000,21.015427|"
        "9.500000,20.879385|9.600000,20.703508|9.500000,20.879385|9.133975,20.507713|"
        "9.000000,20.000000|9.200000,20.000000|9.000000,20.000000|9.133975,19.492287|"
        "9.500000,19.120615|9.600000,19.296492|9.500000,19.120615|10.000000,18.984573|"
        "10.500000,19.120615|10.400000,19.296492|10.500000,19.120615|10.866026,19.492287|"
        "11.000000,20.000000|10.800000,20.000000|11.000000,20.000000";
    // The same ring is sent twice, with weight 4 and then with weight 2 in another colour. The
    // centre stays where setCenter put it, as adding a marker does not move the view.
    EXPECT_EQ(maps.requestTarget(), "/staticmap?center=52.520000,13.405000&zoom=16"
                                    "&markers=10.000000,20.000000,smallred"
                                    "&path=rgba:0x333333ff,weight:4|" +
                                        ring + "&path=rgba:0x86a2cdff,weight:2|" + ring +
                                        "&size=320x240&format=png32" + kKeyPart);
}

TEST(GoogleMapsConnectionTest, EachImageFormatHasItsPartAndOthersNone) {
    // An unknown format is no error: its whole part is left out, and the key part follows the size
    // directly.
    const std::pair<int, const char*> formats[] = {
        {0, "&format=gif"},
        {1, "&format=jpg"},
        {2, "&format=jpg-baseline"},
        {3, "&format=png8"},
        {4, "&format=png32"},
        {5, ""},
        {-1, ""},
    };
    for (const auto& [format, part] : formats) {
        RecordingConnection maps;
        maps.setFormat(format);
        EXPECT_EQ(maps.requestTarget(),
                  std::string("/staticmap?center=0.000000,0.000000&zoom=12&size=100x100") + part +
                      kKeyPart)
            << format;
    }
}

TEST(GoogleMapsConnectionTest, NumbersAreWrittenWithAPointUnderACommaLocale) {
    // Must stay alive until the target is built, since the locale applies for the lifetime of this
    // object.
    const qvtest::CommaLocale comma;
    if (!comma.active()) {
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    RecordingConnection maps;
    maps.setCenter(52.52F, -13.405F);
    (void)maps.addMarker(1.5F, 2.25F, 50.0F);
    const std::string target = maps.requestTarget();
    // With decimal commas the centre would read as four numbers instead of two. The 54 characters
    // end just after "&markers".
    EXPECT_EQ(target.substr(0, 54), "/staticmap?center=52.520000,-13.405000&zoom=12&markers");
    EXPECT_NE(target.find("&markers=1.500000,2.250000,smallred&path="), std::string::npos);
    // Every point of the ring: two numbers, each with a decimal point.
    for (std::size_t at = target.find("weight:4|") + 9; at < target.find("&path=rgba:0x86");) {
        // The last point ends at the "&" of the second path; stepping past it puts the position
        // beyond the loop's bound, so the loop stops after the first ring.
        const std::size_t end = target.find_first_of("|&", at);
        const std::string point = target.substr(at, end - at);
        EXPECT_EQ(std::count(point.begin(), point.end(), '.'), 2) << point;
        EXPECT_EQ(std::count(point.begin(), point.end(), ','), 1) << point;
        at = end + 1;
    }
}

TEST(GoogleMapsConnectionTest, ARefreshWhileBusyWaitsForTheAnswerAndFetchesTheNewestState) {
    RecordingConnection maps;
    EXPECT_TRUE(maps.refresh());
    EXPECT_TRUE(maps.isBusy());
    // False means that nothing was sent now, but the wish is remembered. However often refresh is
    // called while busy, one further request follows the answer.
    EXPECT_FALSE(maps.refresh()) << "busy";
    maps.setZoom(13);
    EXPECT_FALSE(maps.refresh());
    ASSERT_EQ(maps.targets.size(), 1U);

    // The pending request goes out from within this call, so it is already recorded when the call
    // returns and the connection is busy again.
    maps.responseArrived("HTTP/1.0 200 OK", "3", "png");
    EXPECT_EQ(maps.responseState(), fwk::GoogleMapsConnection::kStateSucceeded);
    ASSERT_EQ(maps.targets.size(), 2U) << "the pending refresh ran";
    EXPECT_NE(maps.targets[1].find("&zoom=13&"), std::string::npos);
    // The delta is the wanted zoom less that of the picture last received: 13 - 12 = 1. It falls
    // to 0 once the picture of zoom 13 is in.
    EXPECT_EQ(maps.getZoomDelta(), 1) << "the picture of zoom 12 is shown";
    EXPECT_TRUE(maps.isBusy());

    maps.responseArrived("HTTP/1.0 200 OK", "3", "png");
    EXPECT_EQ(maps.getZoomDelta(), 0);
    EXPECT_FALSE(maps.isBusy());
    // The second reason for a false result: the connection is idle, but its state is the one
    // already fetched.
    EXPECT_FALSE(maps.refresh()) << "nothing changed: nothing to fetch";
    EXPECT_EQ(maps.targets.size(), 2U);
}

TEST(GoogleMapsConnectionTest, AnswersWithoutStatus200ABodyOrTheRightLengthFail) {
    struct Case {
        const char* statusLine;
        std::optional<std::string> contentLength;
        const char* body;
        bool ok;
    };
    // Success takes a 200 status with its reason phrase, in HTTP/1.0 or 1.1, a body that is not
    // empty, and a Content-Length that matches it; a blank before the number is allowed. The last
    // length is 2^32 + 4 and passes with a body of four bytes, as its low 32 bits are 4.
    const Case cases[] = {
        {"HTTP/1.0 200 OK", "4", "abcd", true},
        {"HTTP/1.1 200 OK", " 4", "abcd", true},
        {"HTTP/1.0 404 Not Found", "4", "abcd", false},
        {"HTTP/1.0 200", "4", "abcd", false},
        {"HTTP/1.0 200 OK", "0", "", false},
        {"HTTP/1.0 200 OK", "5", "abcd", false},
        {"HTTP/1.0 200 OK", std::nullopt, "abcd", false},
        {"HTTP/1.0 200 OK", "4294967300", "abcd", true},
    };
    for (const Case& c : cases) {
        RecordingConnection maps;
        // A new connection has fetched nothing yet, so its starting state counts as a change and
        // the request goes out.
        ASSERT_TRUE(maps.refresh());
        maps.responseArrived(c.statusLine, c.contentLength, c.body);
        EXPECT_EQ(maps.responseState(), c.ok ? fwk::GoogleMapsConnection::kStateSucceeded
                                             : fwk::GoogleMapsConnection::kStateFailed)
            << c.statusLine << " " << c.contentLength.value_or("none") << " " << c.body;
        EXPECT_EQ(maps.pictures.size(), c.ok ? 1U : 0U);
        EXPECT_EQ(maps.failures, c.ok ? 0 : 1);
        EXPECT_FALSE(maps.isBusy());
        EXPECT_EQ(maps.getZoomDelta(), 0);
    }
    RecordingConnection maps;
    ASSERT_TRUE(maps.refresh());
    // Changed while the first request is under way. A failed connection must release the pending
    // refresh just as an answer does, or the map would stay on the old state. The failure count is
    // 1 because the second request is still unanswered.
    maps.setCenter(1.0F, 1.0F);
    EXPECT_FALSE(maps.refresh());
    maps.connectionFailed();
    EXPECT_EQ(maps.failures, 1);
    EXPECT_EQ(maps.targets.size(), 2U) << "the change made meanwhile is fetched";
}

TEST(GoogleMapsConnectionTest, ZoomingAtAPointKeepsThatPointUnderItAndStopsAtTheLimits) {
    namespace MP = ui::MapProjection;
    RecordingConnection maps;
    maps.setCenter(48.0F, 11.0F);
    maps.setZoom(10);
    float latitude = 0.0F;
    float longitude = 0.0F;
    maps.getCenter(&latitude, &longitude, nullptr);
    // Projected coordinates grow to the north, while the offsets given to zoomInAt grow downwards;
    // so 50 pixels below the centre is centre.y - 50.
    const MP::Point centre = MP::project(latitude, longitude, 10);
    // The point 100 pixels right of and 50 below the centre.
    const double pointLatitude = MP::latitudeAt(centre.y - 50, 10);
    const double pointLongitude = MP::longitudeAt(centre.x + 100, 10);
    int outX = 0;
    int outY = 0;
    // One zoom step doubles distances: the point 100, 50 from the centre would lie at 200, 100,
    // which is what the outputs report. The centre has to move by 100, 50 of the new pixels to
    // bring the point back to its old place.
    maps.zoomInAt(100, 50, &outX, &outY);
    EXPECT_EQ(maps.getZoom(), 11);
    EXPECT_EQ(outX, 200);
    EXPECT_EQ(outY, 100);
    maps.getCenter(&latitude, &longitude, nullptr);
    const MP::Point after = MP::project(latitude, longitude, 11);
    const MP::Point point = MP::project(pointLatitude, pointLongitude, 11);
    // Half a pixel of tolerance, since the centre is held in floats.
    EXPECT_NEAR(point.x - after.x, 100.0, 0.5);
    EXPECT_NEAR(after.y - point.y, 50.0, 0.5);

    maps.setZoom(16);
    // At the limit the outputs are written all the same: they still hold 200 and 100 from the call
    // above and must become 0, so that a caller does not shift anything.
    maps.zoomInAt(10, 10, &outX, &outY);
    EXPECT_EQ(maps.getZoom(), 16);
    EXPECT_EQ(outX, 0);
    EXPECT_EQ(outY, 0);
    maps.setZoom(1);
    maps.zoomOutAt(10, 10, &outX, &outY);
    EXPECT_EQ(maps.getZoom(), 1);
    maps.zoomOut();
    EXPECT_EQ(maps.getZoom(), 1);
}

TEST(GoogleMapsConnectionTest, PanningAndMarkersAtPixels) {
    namespace MP = ui::MapProjection;
    RecordingConnection maps;
    maps.setZoom(8);
    // At zoom 8 the world is 256 * 2^8 = 65536 pixels wide, so 256 pixels are 360 / 256 = 1.40625
    // degrees.
    maps.panBy(256.0, 0.0);
    float latitude = 0.0F;
    float longitude = 0.0F;
    maps.getCenter(&latitude, &longitude, nullptr);
    EXPECT_FLOAT_EQ(longitude, 360.0F / 256.0F);
    EXPECT_FLOAT_EQ(latitude, 0.0F);

    (void)maps.addMarker(0.0F, 0.0F, 0.0F);
    // The offsets count from the centre, and here a positive y goes north, unlike in zoomInAt. The
    // longitude becomes 1.40625 + 0.703125 = 2.109375 and the latitude 64 * 360 / 65536 =
    // 0.3515625.
    maps.setMarkerAtPixel(0, 128.0, 64.0);
    const double degreesPerPixel = 360.0 / (256 << 8);
    EXPECT_FLOAT_EQ(maps.getMarker(0).longitude,
                    static_cast<float>(360.0 / 256.0 + 128 * degreesPerPixel));
    EXPECT_FLOAT_EQ(maps.getMarker(0).latitude, static_cast<float>(64 * degreesPerPixel));
    // Reading an index that does not exist, past the end or negative, yields a marker of zeros.
    EXPECT_EQ(maps.getMarker(1).accuracy, 0.0F);
    EXPECT_EQ(maps.getMarker(-1).latitude, 0.0F);
    maps.setMarker(5, 1.0F, 1.0F, 1.0F); // out of range: nothing
    EXPECT_EQ(maps.markerCount(), 1);
}

// The picture over the HTTP library from the loopback map server.
class GoogleMapsExchangeTest : public ::testing::Test {
protected:
    GoogleMapsExchangeTest() {
        qvtest::testApplication<QApplication>();
        // The script's first line is its port. atoi gives 0 for text that is not a number, which
        // the check below reports as a failed start.
        port_ = std::atoi(server_.readLine(20s).c_str());
        EXPECT_NE(port_, 0) << "the map test server did not start";
    }
    // Waits for the HTTP operations to end while the main queue is still bound; the members are
    // destroyed only after this body, so late completions still have a queue to go to.
    ~GoogleMapsExchangeTest() override {
        (void)mainQueue_.pumpUntil(
            [] { return webrequests::WRHTTPRequest::sharedQueue().operationCount() == 0; }, 5s);
    }

    // The order matters: the binding refers to the queue, so it is made after it and undone before
    // it.
    qvtest::PumpableMainQueue mainQueue_;
    qvtest::ScopedMainQueue binding_{mainQueue_};
    qvtest::ScopedNoHttpProxy noProxy_;
    qvtest::ScriptProcess server_{"python3", QV_MAPS_SERVER_SCRIPT};
    int port_ = 0;
};

// Leaves sendRequest alone, so that a refresh really goes over the network.
class PictureConnection final : public fwk::GoogleMapsConnection {
public:
    using GoogleMapsConnection::GoogleMapsConnection;

    QImage picture;
    long long received = 0;
    bool failed = false;

protected:
    void onSucceeded(const QByteArray& body) override {
        GoogleMapsConnection::onSucceeded(body);
        picture = QImage::fromData(body);
    }
    void onFailed() override {
        GoogleMapsConnection::onFailed();
        failed = true;
    }
    void onPictureProgress(long long current, long long) override { received = current; }
};

TEST_F(GoogleMapsExchangeTest, OneGetWithTheRequestLineFetchesThePicture) {
    PictureConnection maps(QStringLiteral("127.0.0.1:%1").arg(port_));
    maps.setCenter(52.52F, 13.405F);
    maps.setSize(240, 160);
    (void)maps.addMarker(52.52F, 13.405F, 120.0F);
    // Taken before the refresh, from the same state, to compare with what the server logged.
    const std::string target = maps.requestTarget();
    ASSERT_TRUE(maps.refresh());
    ASSERT_TRUE(mainQueue_.pumpUntil([&] { return !maps.isBusy(); }));
    EXPECT_FALSE(maps.failed);
    EXPECT_EQ(maps.responseState(), fwk::GoogleMapsConnection::kStateSucceeded);
    EXPECT_EQ(maps.picture.size(), QSize(240, 160));
    EXPECT_GT(maps.received, 0);

    const std::string logged = server_.command("REQUEST 0");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // reply begins with "OK ".
    ASSERT_EQ(logged.rfind("OK ", 0), 0U) << logged;
    // The HTTP library writes the target's "|" as "%7C", as URIs want it; otherwise it goes
    // as built, over HTTP/1.0, with "no-cache".
    QString sent = QString::fromStdString(logged);
    // A single arg call: a second one would take the "%7C" put in by the first for a place marker.
    const QString requestLine =
        QStringLiteral("GET %1 HTTP/1.0")
            .arg(QString::fromStdString(target).replace(QLatin1Char('|'), QLatin1String("%7C")));
    EXPECT_TRUE(sent.contains(requestLine)) << logged;
    EXPECT_TRUE(sent.contains(QLatin1String("Cache-Control: no-cache"))) << logged;
}

TEST_F(GoogleMapsExchangeTest, ARefusedRequestFailsAndEndsTheExchange) {
    PictureConnection maps(QStringLiteral("127.0.0.1:%1").arg(port_));
    maps.setSize(5000, 10); // the server draws at most 1024 pixels a side
    // The refresh itself succeeds, since the request does go out; the refusal shows only once the
    // answer has come through the queue.
    ASSERT_TRUE(maps.refresh());
    ASSERT_TRUE(mainQueue_.pumpUntil([&] { return !maps.isBusy(); }));
    EXPECT_TRUE(maps.failed);
    EXPECT_EQ(maps.responseState(), fwk::GoogleMapsConnection::kStateFailed);
    EXPECT_EQ(maps.getZoomDelta(), 0);
}

} // namespace
