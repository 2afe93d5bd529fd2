/*
 * Runs the real tile cache over the real HTTP transport against a Python script on the loopback
 * address. A getTile call queues a key, the cache hands the request to the transport, and the
 * answer reaches the cache while the test pumps the main queue. Both are rebuilt together whenever
 * the host changes.
 */
#include "ui/common/map/HttpTileTransport.h"

#include "core/quorvane/MapTileManager.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TestApplication.h"
#include "tests/support/core/StoreFixture.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

#ifndef QV_MAPS_SERVER_SCRIPT
#error "QV_MAPS_SERVER_SCRIPT names tests/server/maps.py"
#endif

namespace {

using namespace std::chrono_literals;

// The tile cache fed by the loopback tile server.
class HttpTileTransportTest : public qvtest::StoreFixture {
protected:
    HttpTileTransportTest() {
        qvtest::testApplication<QApplication>();
        port_ = std::atoi(server_.readLine(20s).c_str());
        EXPECT_NE(port_, 0) << "the map test server did not start";
        useHost(QStringLiteral("127.0.0.1:%1").arg(port_));
    }
    ~HttpTileTransportTest() override {
        (void)mainQueue_.pumpUntil(
            [] { return webrequests::WRHTTPRequest::sharedQueue().operationCount() == 0; }, 5s);
        // The cache's sender uses the transport, so the cache has to go first.
        cache_.reset();
        transport_.reset();
    }

    void useHost(const QString& host) {
        cache_.reset();
        transport_.emplace(host);
        // The sender looks the transport up at each call, so it must not run while transport_ is
        // empty; that is why the cache is created last.
        cache_.emplace(std::make_unique<fwk::MapTileManager>(
            [this](api::TileRequest& request) { transport_->send(request); }));
    }
    fwk::MapTileManager& cache() { return **cache_; }

    qvtest::PumpableMainQueue mainQueue_;
    qvtest::ScopedMainQueue binding_{mainQueue_};
    qvtest::ScopedNoHttpProxy noProxy_;
    qvtest::ScriptProcess server_{"python3", QV_MAPS_SERVER_SCRIPT};
    int port_ = 0;
    std::optional<ui::HttpTileTransport> transport_;
    std::optional<fwk::MapTileManager::Installed> cache_;
};

TEST_F(HttpTileTransportTest, ATileArrivesWithItsPictureAndNoticesAndAMissingOneWithout) {
    // The server takes zoom, column and row, in the order of the keys, while getTile takes column,
    // row and zoom. It has to be told before the first request.
    ASSERT_EQ(server_.command("MISSING 2 0 0"), "OK");
    qvtest::EventRecorder arrivals(fwk::MapTileManager::kNewTileEvent);
    (void)cache().getTile(0, 0, 2, "2-0-0");
    (void)cache().getTile(1, 3, 2, "2-1-3");
    ASSERT_TRUE(mainQueue_.pumpUntil(
        [&] { return cache().isTileAvailable("2-0-0") && cache().isTileAvailable("2-1-3"); }));
    const fwk::MapTile* tile = cache().getTile(1, 3, 2, "2-1-3");
    const QImage picture =
        QImage::fromData(QByteArray(reinterpret_cast<const char*>(tile->data().data()),
                                    static_cast<qsizetype>(tile->dataSize())));
    EXPECT_EQ(picture.size(), QSize(256, 256));
    EXPECT_EQ(tile->notices(), (std::vector<std::string>{"Demo map data", "Quorvane test tiles"}));
    // A missing tile counts as available once answered, just without data: it announces its
    // arrival like the other but adds nothing to the total bytes.
    EXPECT_EQ(cache().getTile(0, 0, 2, "2-0-0")->dataSize(), 0U);
    EXPECT_EQ(cache().totalBytes(), tile->dataSize());
    EXPECT_EQ(arrivals.arguments.size(), 2U);
    EXPECT_FALSE(cache().inFlight());
    EXPECT_TRUE(cache().accepted().empty());
}

TEST_F(HttpTileTransportTest, WithoutATileServerTheRequestFailsAndTheTileWaitsForItsRetry) {
    useHost(QStringLiteral("127.0.0.1:1"));
    (void)cache().getTile(1, 1, 1, "1-1-1");
    // The failure ends the request and puts the key back in the queue, where it stays instead of
    // being sent again at once.
    ASSERT_TRUE(mainQueue_.pumpUntil([&] { return cache().outstanding().empty(); }));
    EXPECT_EQ(cache().queue(), (std::deque<std::string>{"1-1-1"}));
    EXPECT_FALSE(cache().isTileAvailable("1-1-1"));
}

} // namespace
