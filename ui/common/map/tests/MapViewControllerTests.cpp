/*
 * Tests the map's view model without a window, by its three kinds of ground: grid, static picture
 * and tiles. The first fixture has no tile cache and records the static views asked for, so that
 * the tests deliver or fail the pictures themselves. The second puts the map over a real tile
 * cache with a fake sender, and answer plays the server for one tile at a time.
 */
#include "ui/common/map/MapViewController.h"

#include "core/api/ApiEvents.h"
#include "core/quorvane/MapTileManager.h"
#include "platform/foundation/Clock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestApplication.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/common/ServiceHosts.h"
#include "ui/common/map/MapProjection.h"
#include "ui/common/map/MapSources.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace MP = ui::MapProjection;

class RecordingFetcher final : public ui::StaticMapFetcher {
public:
    // The controller owns the fetcher, so the views are kept in a vector of the fixture that the
    // test can still read.
    explicit RecordingFetcher(std::vector<ui::StaticMapView>& views) : views_(views) {}
    void fetch(const ui::StaticMapView& view) override { views_.push_back(view); }

private:
    std::vector<ui::StaticMapView>& views_;
};

QImage solidPicture(QSize size) {
    // A QImage made from a size starts with undefined pixels, hence the fill.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    return picture;
}

// A map without tile cache, over a fetcher that records what it is asked for.
class MapViewControllerTest : public ::testing::Test {
protected:
    MapViewControllerTest() { qvtest::testApplication<QApplication>(); }

    // The list and the counters come before the map because its fetcher and callbacks refer to
    // them: they must exist first and go last.
    std::vector<ui::StaticMapView> fetches_;
    int changes_ = 0;
    int loads_ = 0;
    ui::MapViewController map_{nullptr, std::make_unique<RecordingFetcher>(fetches_),
                               [this] { ++changes_; }, [this] { ++loads_; }};
};

TEST_F(MapViewControllerTest, TheGridShowsUntilAStaticPictureArrivesAndStaysWhenOneFails) {
    EXPECT_EQ(map_.ground(), ui::MapGround::Grid);
    EXPECT_TRUE(fetches_.empty()) << "no picture for a view of no size";
    map_.setViewSize({300, 200});
    map_.setCenter(52.5, 13.4);
    // One request for the new size and one for the new centre. The zoom of 12 below is the
    // starting value.
    ASSERT_EQ(fetches_.size(), 2U);
    EXPECT_EQ(fetches_.back(), (ui::StaticMapView{52.5, 13.4, 12, {300, 200}}));
    map_.setCenter(52.5, 13.4); // unchanged: not asked again
    EXPECT_EQ(fetches_.size(), 2U);

    // Neither a failure nor a null picture may replace the grid or count as a load.
    map_.staticPictureFailed(fetches_.back());
    EXPECT_EQ(map_.ground(), ui::MapGround::Grid);
    map_.staticPictureArrived(QImage(), fetches_.back());
    EXPECT_EQ(map_.ground(), ui::MapGround::Grid) << "a picture that did not decode";
    EXPECT_EQ(loads_, 0);

    map_.staticPictureArrived(solidPicture({300, 200}), fetches_.back());
    EXPECT_EQ(map_.ground(), ui::MapGround::StaticPicture);
    EXPECT_EQ(loads_, 1);
    EXPECT_EQ(map_.staticPictureRect(), QRectF(0, 0, 300, 200));
}

TEST_F(MapViewControllerTest, AnOlderPictureIsMovedAndScaledWithTheViewUntilItsSuccessorComes) {
    map_.setViewSize({300, 200});
    map_.setCenter(0.0, 0.0);
    map_.setZoom(4);
    map_.staticPictureArrived(solidPicture({300, 200}), fetches_.back());
    // 50 pixels east at zoom 4.
    map_.setCenter(0.0, MP::longitudeAt(50.0, 4));
    EXPECT_EQ(fetches_.back().zoom, 4);
    const QRectF moved = map_.staticPictureRect();
    // When the centre goes 50 pixels east, what was drawn before moves 50 pixels to the left.
    EXPECT_NEAR(moved.left(), -50.0, 1e-6);
    EXPECT_NEAR(moved.top(), 0.0, 1e-6);
    map_.setCenter(0.0, 0.0);
    map_.setZoom(5);
    // One zoom step doubles the picture from 300 x 200 to 600 x 400. Kept on the middle of the
    // view, it starts at (300 - 600) / 2 = -150 and (200 - 400) / 2 = -100. The old picture goes
    // on showing, enlarged, until the next one arrives.
    EXPECT_EQ(map_.staticPictureRect(), QRectF(-150, -100, 600, 400));
    EXPECT_EQ(map_.ground(), ui::MapGround::StaticPicture);
}

TEST_F(MapViewControllerTest, MarkersStandWhereTheProjectionPutsThemWithTheirRings) {
    map_.setViewSize({400, 300});
    map_.setCenter(0.0, 0.0);
    map_.setZoom(10);
    // Gives the first marker an accuracy that makes a ring of exactly 20 pixels at this latitude
    // and zoom.
    const double metres = MP::metresPerPixel(0.0, 10);
    EXPECT_EQ(map_.addMarker({0.0, 0.0, 20 * metres, QStringLiteral("Me"), {}}), 0);
    EXPECT_EQ(
        map_.addMarker({MP::latitudeAt(-30.0, 10), MP::longitudeAt(100.0, 10), 0.0, QString(), {}}),
        1);
    // Across the date line: the short way round.
    map_.setCenter(0.0, 179.9);
    (void)map_.addMarker({0.0, -179.9, 0.0, QString(), {}});
    map_.selectMarker(2);

    const std::vector<ui::MapMarkerPlacement> placed = map_.markerPlacements();
    ASSERT_EQ(placed.size(), 3U);
    // Both older markers move left by the distance from longitude 0 to 179.9, about 130999 pixels
    // at zoom 10. The second was set 30 pixels south, and view coordinates grow downwards, so its
    // y is 150 + 30 = 180.
    const double shift = -MP::projectLongitude(179.9, 10);
    EXPECT_NEAR(placed[0].point.x(), 200.0 + shift, 1e-6);
    EXPECT_NEAR(placed[0].point.y(), 150.0, 1e-6);
    EXPECT_NEAR(placed[0].ringRadius, 20.0, 1e-6);
    EXPECT_NEAR(placed[1].point.x(), 300.0 + shift, 1e-6);
    EXPECT_NEAR(placed[1].point.y(), 180.0, 1e-6);
    EXPECT_EQ(placed[1].ringRadius, 0.0);
    // From 179.9 to -179.9 is 0.2 degrees eastwards across the date line, about 146 pixels, not
    // 359.8 degrees back.
    EXPECT_NEAR(placed[2].point.x(), 200.0 + 2 * MP::projectLongitude(0.1, 10), 1e-6);
    EXPECT_FALSE(placed[0].selected);
    EXPECT_TRUE(placed[2].selected);

    // An index without a marker clears the selection instead of keeping the old one.
    map_.selectMarker(7);
    EXPECT_EQ(map_.selectedMarker(), -1);
    map_.setMarker(0, {1.0, 1.0, 0.0, QString(), {}});
    EXPECT_EQ(map_.marker(0).latitude, 1.0);
    map_.clearMarkers();
    EXPECT_EQ(map_.markerCount(), 0);
    // Reading a marker that is gone yields an empty one.
    EXPECT_EQ(map_.marker(0).title, QString());
}

TEST_F(MapViewControllerTest, TheViewKeepsToTheStaticMapsBounds) {
    // The same limits as those of the static-map connection (85 degrees, wrapped longitudes, zooms
    // 1 to 16), so a view passed on to it is not changed again and the picture fits the view.
    map_.setCenter(89.0, 190.0);
    EXPECT_EQ(map_.centerLatitude(), 85.0);
    EXPECT_EQ(map_.centerLongitude(), -170.0);
    map_.setZoom(17);
    EXPECT_EQ(map_.zoom(), 16);
    map_.setZoom(0);
    EXPECT_EQ(map_.zoom(), 1);
}

// A map over a tile cache whose requests the test answers.
class MapViewTilesTest : public qvtest::StoreFixture {
protected:
    MapViewTilesTest() {
        qvtest::testApplication<QApplication>();
        platform::bindClock(&clock_);
    }
    ~MapViewTilesTest() override {
        // The map holds tiles of the cache, so it goes first. The clock is unbound last, before
        // the fake one is destroyed with the members.
        map_.reset();
        cache_.reset();
        platform::bindClock(nullptr);
    }

    fwk::MapTileManager& cache() { return **cache_; }
    [[nodiscard]] std::vector<std::string> placedKeys() const {
        std::vector<std::string> keys;
        for (const ui::MapTilePlacement& placement : map_->tilePlacements()) {
            keys.push_back(placement.key);
        }
        return keys;
    }
    // The key is a copy because callers pass elements of sent_: the next request may go out during
    // this call and make that vector reallocate. It must be the key sent last, as last_ is the
    // request completed here.
    void answer(std::string key, const std::string& notices = "Map data,Roads") {
        long long code = 0;
        // Completes the request first, then delivers the data, as two separate steps. The notices
        // come as one text separated by commas.
        last_->callback(last_->context, &code);
        const std::uint8_t picture[] = {1, 2, 3};
        cache().onTileData(key.data(), key.size(), notices.data(), notices.size(), picture,
                           sizeof picture);
    }

    qvtest::FakeClock clock_;
    std::vector<std::string> sent_;
    api::TileRequest* last_ = nullptr;
    // Declared before the map, which gets a plain pointer to the cache and must not outlive it.
    std::optional<fwk::MapTileManager::Installed> cache_{
        std::make_unique<fwk::MapTileManager>([this](api::TileRequest& request) {
            sent_.emplace_back(request.key);
            last_ = &request;
        })};
    int changes_ = 0;
    int loads_ = 0;
    std::optional<ui::MapViewController> map_{std::in_place, cache_->get(), nullptr,
                                              [this] { ++changes_; }, [this] { ++loads_; }};
};

TEST_F(MapViewTilesTest, TheTilesOfTheViewAreAskedForMiddleFirstAndKeptInUseWhileShown) {
    EXPECT_EQ(map_->ground(), ui::MapGround::Tiles);
    map_->setZoom(2);
    // The world is 1024 pixels; a 300 x 300 view on its middle shows the corners of four
    // tiles, and a 600 pixel wide one two more columns.
    map_->setViewSize({600, 300});
    // The view spans 212 to 812 across and 362 to 662 down, so it touches columns 0 to 3 and rows
    // 1 and 2. Placements go row by row.
    EXPECT_EQ(placedKeys(), (std::vector<std::string>{"2-0-1", "2-1-1", "2-2-1", "2-3-1", "2-0-2",
                                                      "2-1-2", "2-2-2", "2-3-2"}));
    // Tile 2-1-1 starts at 256, 256 in the world: 256 - 212 = 44 and 256 - 362 = -106.
    EXPECT_EQ(map_->tilePlacements()[1].rect, QRectF(44, -106, 256, 256));
    // One request at a time; the cache asks for the newest first: the middle ones came last.
    ASSERT_EQ(sent_.size(), 1U);
    const std::deque<std::string>& waiting = cache().queue();
    ASSERT_EQ(waiting.size(), 7U);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& key = waiting[i];
        EXPECT_TRUE(key == "2-1-1" || key == "2-2-1" || key == "2-1-2" || key == "2-2-2")
            << key << " of " << i;
    }
    for (const ui::MapTilePlacement& placement : map_->tilePlacements()) {
        ASSERT_NE(placement.tile, nullptr);
        // The placements have been read several times by now; reading them must not add uses, or
        // the tiles could never be evicted.
        EXPECT_EQ(placement.tile->getUseCount(), 1U) << placement.key;
    }

    EXPECT_EQ(map_->attribution(), QString());
    const int loadsBefore = loads_;
    answer(sent_[0]);
    EXPECT_EQ(loads_, loadsBefore + 1);
    EXPECT_TRUE(cache().isTileAvailable(sent_[0].c_str()));
    EXPECT_EQ(map_->attribution(), QStringLiteral("Map data, Roads"));

    // Moved away, the tiles are given back and may be evicted.
    const fwk::MapTile* shown = map_->tilePlacements()[0].tile;
    map_->setZoom(3);
    EXPECT_EQ(shown->getUseCount(), 0U);
    // Without the map no tile is in use, so the low memory event may drop even the answered one.
    map_.reset();
    (void)api::VX_EmitEvent(fwk::MapTileManager::kLowMemoryEvent, nullptr);
    EXPECT_FALSE(cache().isTileAvailable(sent_[0].c_str()));
}

TEST_F(MapViewTilesTest, TilesOfALargeViewThatFellOutOfTheQueueAreAskedForAsOthersArrive) {
    map_->setZoom(3);
    map_->setViewSize({1200, 900}); // 6 x 4 tiles, far more than the cache's queue holds
    // The world is 2048 pixels at zoom 3. The view spans 424 to 1624 and 574 to 1474, which is
    // columns 1 to 6 and rows 2 to 5.
    ASSERT_EQ(map_->tilePlacements().size(), 24U);
    // With one request sent and 8 waiting, 15 of the 24 tiles have dropped out of the queue and
    // depend on the map asking again.
    EXPECT_EQ(cache().queue().size(), 8U);
    // sent_ grows as answers free the way for further requests, so its size is read anew each
    // time. The bound of 100 ends the loop if tiles were requested over and over.
    for (std::size_t answered = 0; answered < sent_.size() && answered < 100; ++answered) {
        answer(sent_[answered]);
    }
    for (const ui::MapTilePlacement& placement : map_->tilePlacements()) {
        EXPECT_TRUE(placement.tile->isAnswered()) << placement.key;
    }
    EXPECT_EQ(sent_.size(), 24U) << "each tile asked for once";
}

TEST_F(MapViewTilesTest, TilesWrapAroundTheDateLineAndStopAtThePoles) {
    map_->setZoom(1);
    map_->setCenter(80.0, 180.0);
    map_->setViewSize({256, 256});
    // At zoom 1 the world is two tiles wide and tall: the view straddles the date line at the
    // top of the world, with nothing above it.
    EXPECT_EQ(placedKeys(), (std::vector<std::string>{"1-1-0", "1-0-0"}));
    EXPECT_LT(map_->tilePlacements()[0].rect.top(), 256.0);
}

TEST_F(MapViewTilesTest, TheProgramsMapsShowTilesOnlyWhereATileServerIsConfigured) {
    ui::ServiceHosts::setStaticMapHostOverride(QStringLiteral("127.0.0.1:8082"));
    // A cache is installed, but without a tile host the maps must not use it; the static host
    // alone does not turn tiles on.
    EXPECT_EQ(ui::MapSources::configured().tiles, nullptr);
    EXPECT_EQ(ui::MapSources::configured().staticMapHost, QStringLiteral("127.0.0.1:8082"));
    ui::ServiceHosts::setTileHostOverride(QStringLiteral("127.0.0.1:8083"));
    EXPECT_EQ(ui::MapSources::configured().tiles, cache_->get());
    // The overrides are shared by the whole process, so they are cleared again for the tests that
    // follow.
    ui::ServiceHosts::setTileHostOverride({});
    ui::ServiceHosts::setStaticMapHostOverride({});
    EXPECT_EQ(ui::MapSources::configured().tiles, nullptr);
    EXPECT_NE(ui::MapSources::configured().staticMapHost, QStringLiteral("127.0.0.1:8082"));
}

} // namespace
