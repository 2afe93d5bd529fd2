/*
 * Drives a map tile manager through its request cycle with no server and no real time. The fixture
 * gives the manager a sending function that just records requests, binds a fake clock, and lets a
 * test play both channels a tile depends on: respond() is the answer to a request, arrive() or
 * onTileUnavailable() the later delivery of the tile. A key thus goes from the queue to the
 * request in flight, then to the accepted set, and leaves that set when its data comes. Retries
 * depend on the clock, so a test advances it and then calls getTile again.
 */
#include "core/quorvane/MapTileManager.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "platform/foundation/Clock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The fields are copied when a request is sent, so earlier requests can still be compared after
// the manager has gone on to later ones.
struct SentRequest {
    int x = 0;
    int y = 0;
    int z = 0;
    std::string key;
    std::uint32_t unused = 0;
};

class MapTileManagerTest : public qvtest::StoreFixture {
protected:
    // The clock is bound before the manager exists and unbound after it is gone, so no manager
    // code runs on another clock.
    MapTileManagerTest() {
        platform::bindClock(&clock_);
        manager_.emplace(std::make_unique<fwk::MapTileManager>([this](api::TileRequest& request) {
            sent_.push_back({request.x, request.y, request.z, request.key, request.unused});
            last_ = &request;
        }));
    }
    ~MapTileManagerTest() override {
        // The sending function holds a pointer to this fixture, so the manager must not outlive
        // it.
        manager_.reset();
        platform::bindClock(nullptr);
    }

    // The first dereference opens the optional, the second the Installed holder in it, so this
    // must not be called between a reset and the next emplace.
    fwk::MapTileManager& tiles() { return **manager_; }

    // The server's answer to the request in flight.
    void respond(long long code) { last_->callback(last_->context, &code); }

    // Pairs the coordinates with the key made from them. Tests that need a key makeTileKey would
    // not make call getTile directly.
    fwk::MapTile* get(int x, int y, int zoom) {
        std::string key;
        EXPECT_TRUE(tiles().makeTileKey(x, y, zoom, key));
        return tiles().getTile(x, y, zoom, key.c_str());
    }

    // Delivers a picture of the given size. No earlier request is needed, so tests also use it to
    // fill the manager directly.
    void arrive(const std::string& key, std::size_t size, const std::string& notices = "") {
        const std::vector<std::uint8_t> data(size, 0x5A);
        tiles().onTileData(key.data(), key.size(), notices.data(), notices.size(), data.data(),
                           data.size());
    }

    [[nodiscard]] std::vector<std::string> sentKeys() const {
        std::vector<std::string> keys;
        for (const SentRequest& request : sent_) {
            keys.push_back(request.key);
        }
        return keys;
    }

    qvtest::FakeClock clock_;
    std::vector<SentRequest> sent_;
    // The request object itself, not a copy, because respond() needs its callback and context.
    // Null until something has been sent; afterwards it is the latest request.
    api::TileRequest* last_ = nullptr;
    std::optional<fwk::MapTileManager::Installed> manager_;
};

// At each zoom x and y run from 0 to 2^zoom - 1, and 16 is the highest zoom taken: at zoom 1 the
// tile x = 1 gives "1-1-0" while x = 2 is refused, and at zoom 16 the last value is 65535.
TEST_F(MapTileManagerTest, TileKeysJoinZoomXAndYAndRefuseTilesOutsideTheWorld) {
    struct Case {
        int x, y, zoom;
        const char* key; // null: refused
    };
    const Case cases[] = {
        {0, 0, 0, "0-0-0"},  {1, 0, 1, "1-1-0"},
        {0, 3, 2, "2-0-3"},  {65535, 65535, 16, "16-65535-65535"},
        {0, 0, 17, nullptr}, {2, 0, 1, nullptr},
        {0, 2, 1, nullptr},  {65536, 0, 16, nullptr},
        {-1, 0, 3, nullptr}, {0, -1, 3, nullptr},
        {0, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        // A refusal must leave the caller's string alone, so this marker has to survive it.
        std::string key = "untouched";
        const bool made = tiles().makeTileKey(c.x, c.y, c.zoom, key);
        EXPECT_EQ(made, c.key != nullptr) << c.x << " " << c.y << " " << c.zoom;
        EXPECT_EQ(key, c.key != nullptr ? c.key : "untouched");
    }
}

TEST_F(MapTileManagerTest, KeysLongerThanATilesAreRefusedWhereverTheyComeFrom) {
    const std::string longest(fwk::MapTile::kMaxKeyLength, '7');
    const std::string tooLong(fwk::MapTile::kMaxKeyLength + 1, '7');
    EXPECT_EQ(tiles().getTile(1, 1, 1, tooLong.c_str()), nullptr);
    EXPECT_TRUE(sent_.empty());
    // A delivery and a report of a missing tile obey the same limit as a request and leave no
    // entry behind.
    arrive(tooLong, 10);
    tiles().onTileUnavailable(tooLong.data(), tooLong.size());
    EXPECT_FALSE(tiles().contains(tooLong));
    EXPECT_EQ(tiles().totalBytes(), 0U);

    // Exactly kMaxKeyLength characters still pass. The key has no dashes, yet it goes out: a
    // request sent at once does not need a key that reads as three numbers, unlike one taken from
    // the queue.
    ASSERT_NE(tiles().getTile(1, 1, 1, longest.c_str()), nullptr);
    ASSERT_EQ(sent_.size(), 1U);
    EXPECT_EQ(sent_[0].key, longest);
}

TEST_F(MapTileManagerTest, OneRequestAtATimeAndTheNewestWaitingKeyIsAskedNext) {
    fwk::MapTile* first = get(1, 2, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(sent_.size(), 1U);
    EXPECT_EQ(sent_[0].x, 1);
    EXPECT_EQ(sent_[0].y, 2);
    EXPECT_EQ(sent_[0].z, 3);
    EXPECT_EQ(sent_[0].key, "3-1-2");
    EXPECT_EQ(sent_[0].unused, 96U);
    EXPECT_TRUE(tiles().inFlight());
    EXPECT_EQ(tiles().deadline(), clock_.now().seconds + 30);

    get(0, 0, 3);
    get(5, 5, 3);
    get(5, 5, 3); // already waiting
    EXPECT_EQ(sent_.size(), 1U);
    EXPECT_EQ(tiles().queue(), (std::deque<std::string>{"3-5-5", "3-0-0"}));

    // The answer only accepts the request: the key now waits for its data, and the freed slot goes
    // at once to the front of the queue, "3-5-5".
    respond(0);
    EXPECT_EQ(tiles().accepted(), (std::set<std::string>{"3-1-2"}));
    EXPECT_EQ(sentKeys(), (std::vector<std::string>{"3-1-2", "3-5-5"}));
    get(1, 2, 3); // accepted, its data still to come
    EXPECT_EQ(tiles().queue(), (std::deque<std::string>{"3-0-0"}));

    // Data ends the wait of its own key but does not free the request slot; that takes the answer
    // to the request in flight.
    arrive("3-1-2", 100);
    EXPECT_TRUE(tiles().isTileAvailable("3-1-2"));
    EXPECT_TRUE(tiles().accepted().empty());
    EXPECT_EQ(sent_.size(), 2U) << "3-5-5 still waits for its response";
    respond(0);
    EXPECT_EQ(sentKeys().back(), "3-0-0");
    respond(0);
    // A tile without a picture counts as available with zero bytes, so the total below is 100 + 0
    // + 10 = 110.
    tiles().onTileUnavailable("3-5-5", 5);
    arrive("3-0-0", 10);
    EXPECT_FALSE(tiles().inFlight());
    EXPECT_EQ(tiles().totalBytes(), 110U);

    // An arrived tile is not asked for again; one answered without a picture neither.
    get(1, 2, 3);
    get(5, 5, 3);
    EXPECT_EQ(sent_.size(), 3U);
    EXPECT_TRUE(tiles().isTileAvailable("3-5-5"));
    EXPECT_EQ(tiles().getTile(5, 5, 3, "3-5-5")->dataSize(), 0U);
}

TEST_F(MapTileManagerTest, TheQueueKeepsTheEightNewestKeys) {
    get(0, 0, 4); // in flight
    // With "4-0-0" in flight nine keys come to wait, and the ninth pushes out the one at the back,
    // leaving x = 9 down to 2.
    for (int x = 1; x <= 9; ++x) {
        get(x, 0, 4);
    }
    ASSERT_EQ(tiles().queue().size(), 8U);
    EXPECT_EQ(tiles().queue().front(), "4-9-0");
    EXPECT_EQ(tiles().queue().back(), "4-2-0") << "4-1-0, the oldest, was dropped";

    respond(0);
    EXPECT_EQ(sentKeys().back(), "4-9-0");
}

TEST_F(MapTileManagerTest, AFailedRequestWaitsFiveSecondsAndResumesWithTheNextRequest) {
    get(1, 1, 2);
    get(2, 2, 2);
    // The failed key returns to the front of the queue, ahead of "2-2-2", and a pause of five
    // seconds begins.
    respond(7);
    EXPECT_EQ(tiles().queue(), (std::deque<std::string>{"2-1-1", "2-2-2"}));
    EXPECT_TRUE(tiles().outstanding().empty());
    EXPECT_EQ(tiles().deadline(), clock_.now().seconds + 5);
    EXPECT_EQ(sent_.size(), 1U) << "nothing is sent on a failure";

    clock_.advanceMs(4000);
    get(3, 3, 2);
    EXPECT_EQ(sent_.size(), 1U) << "still inside the pause";

    // Six seconds after the failure the pause is over. The front of the queue, "2-3-3", is sent
    // before the key now asked for is queued, so "2-0-0" becomes the new front instead of going
    // out itself.
    clock_.advanceMs(2000);
    get(0, 0, 2);
    ASSERT_EQ(sent_.size(), 2U);
    EXPECT_EQ(sent_.back().key, "2-3-3") << "the newest waiting key goes first";
    EXPECT_EQ(tiles().queue().front(), "2-0-0");
}

TEST_F(MapTileManagerTest, AcceptedTilesWhoseDataNeverCameAreAskedAgainAfterThirtySeconds) {
    get(1, 1, 2);
    respond(0);
    EXPECT_FALSE(tiles().inFlight());
    // At 29 seconds the accepted key still counts as on its way; at 31 the same call sends it
    // again.
    clock_.advanceMs(29000);
    get(1, 1, 2);
    EXPECT_EQ(sent_.size(), 1U);
    clock_.advanceMs(2000);
    get(1, 1, 2);
    EXPECT_EQ(sentKeys(), (std::vector<std::string>{"2-1-1", "2-1-1"}));
}

TEST_F(MapTileManagerTest, AKeyThatDoesNotReadAsThreeNumbersIsDroppedNotLeftBlockingTheQueue) {
    get(0, 0, 1);
    (void)tiles().getTile(1, 1, 1, "1-1-1");
    (void)tiles().getTile(0, 0, 0, "not-a-key");
    // The queue is now "not-a-key", then "1-1-1". The first cannot be turned into coordinates, so
    // it is discarded and the same answer goes on to the second.
    respond(0);
    EXPECT_EQ(sentKeys(), (std::vector<std::string>{"1-0-0", "1-1-1"}));
}

TEST_F(MapTileManagerTest, WithoutTheChatConnectionsCommandTheRequestFailsAndWaitsForItsRetry) {
    // The argument of emplace is built before the held value is destroyed, so without this reset
    // two managers would exist at once.
    manager_.reset();
    manager_.emplace(std::make_unique<fwk::MapTileManager>());
    // With no sending function given and this command not registered, the failure comes inside
    // getTile, and the key is waiting again when the call returns.
    ASSERT_FALSE(api::VX_FunctionExists("Connection/GetTile", nullptr, nullptr));
    get(1, 1, 1);
    EXPECT_EQ(tiles().queue(), (std::deque<std::string>{"1-1-1"}));
    EXPECT_TRUE(tiles().outstanding().empty());
    EXPECT_EQ(tiles().deadline(), clock_.now().seconds + 5);
}

TEST_F(MapTileManagerTest, EveryArrivalIsAnnounced) {
    qvtest::EventRecorder newTiles(fwk::MapTileManager::kNewTileEvent);
    get(1, 1, 1);
    respond(0);
    arrive("1-1-1", 4);
    tiles().onTileUnavailable("1-0-0", 5);
    // The event carries null, not the tile, so a listener has to look up the tiles it wants.
    // "1-0-0" was never asked for and is announced too.
    EXPECT_EQ(newTiles.arguments, (std::vector<void*>{nullptr, nullptr}));
}

TEST_F(MapTileManagerTest, NoticesAreSplitAtCommasAndAtMostTenKept) {
    // An empty part between two commas is kept as a notice; a wholly empty text gives none.
    arrive("1-0-0", 1, "a,b,,c");
    EXPECT_EQ(tiles().getTile(0, 0, 1, "1-0-0")->notices(),
              (std::vector<std::string>{"a", "b", "", "c"}));
    arrive("1-0-1", 1, "0,1,2,3,4,5,6,7,8,9,10,11");
    EXPECT_EQ(tiles().getTile(0, 1, 1, "1-0-1")->notices().size(), 10U);
    EXPECT_EQ(tiles().getTile(0, 1, 1, "1-0-1")->notices().back(), "9");
    arrive("1-1-1", 1, "");
    EXPECT_TRUE(tiles().getTile(1, 1, 1, "1-1-1")->notices().empty());
}

TEST_F(MapTileManagerTest, ATileThatComesAgainReplacesItsPictureInTheBudget) {
    arrive("2-1-1", 1000);
    // The old size has to come off the total, or it would read 1300 and bring on purges too early.
    arrive("2-1-1", 300);
    EXPECT_EQ(tiles().totalBytes(), 300U);
    EXPECT_EQ(tiles().getTile(1, 1, 2, "2-1-1")->dataSize(), 300U);
}

TEST_F(MapTileManagerTest, PurgingEvictsUnusedTilesOldestFirstThenByKeyDownToTheTarget) {
    constexpr std::size_t kMiB = 1024 * 1024;
    // Last used in this order: "5-0-1" and "5-0-0" in one second, then "5-0-2", "5-0-3".
    arrive("5-0-1", kMiB);
    arrive("5-0-0", kMiB);
    clock_.advanceMs(1000);
    arrive("5-0-2", kMiB);
    clock_.advanceMs(1000);
    arrive("5-0-3", kMiB);
    fwk::MapTile* inUse = tiles().getTile(0, 0, 5, "5-0-0");
    // The use count shields this tile from both purges below, and the pointer is used again for
    // the release afterwards.
    inUse->retain();
    // Still in the pause: nothing is asked for, so the purge below sees only arrivals.
    get(9, 9, 5);
    const std::string waiting = "5-9-9";
    clock_.advanceMs(1000);
    arrive("5-0-4", kMiB); // 5 MiB: at the high mark, no purge
    EXPECT_EQ(tiles().totalBytes(), 5 * kMiB);
    // The total is now 5,242,881 bytes. Dropping "5-0-1" leaves 4,194,305, still too much;
    // dropping "5-0-2" leaves 3,145,729, and the purge stops there.
    arrive("5-0-5", 1); // above it

    // Evicted: "5-0-1" (oldest; "5-0-0" of the same second is in use), then "5-0-2", which
    // brings the total below 3,495,252.
    EXPECT_FALSE(tiles().contains("5-0-1"));
    EXPECT_FALSE(tiles().contains("5-0-2"));
    EXPECT_TRUE(tiles().contains("5-0-0"));
    EXPECT_TRUE(tiles().contains("5-0-3"));
    EXPECT_TRUE(tiles().contains("5-0-4"));
    EXPECT_TRUE(tiles().contains(waiting));
    EXPECT_EQ(tiles().totalBytes(), 3 * kMiB + 1);

    // Low memory takes every unused arrived tile, but not the one in use nor the one awaited.
    (void)api::VX_EmitEvent(fwk::MapTileManager::kLowMemoryEvent, nullptr);
    EXPECT_TRUE(tiles().contains("5-0-0"));
    EXPECT_TRUE(tiles().contains(waiting));
    EXPECT_FALSE(tiles().contains("5-0-3"));
    EXPECT_FALSE(tiles().contains("5-0-5"));
    EXPECT_EQ(tiles().totalBytes(), kMiB);

    // Released, it goes with the next purge.
    inUse->release();
    tiles().purge(true);
    EXPECT_FALSE(tiles().contains("5-0-0"));
    EXPECT_EQ(tiles().totalBytes(), 0U);
}

// The dash (0x2D) sorts before the digit 0 (0x30), which puts "3-1-1" ahead of "3-10-1"; by text,
// x = 10 also comes before x = 2.
TEST_F(MapTileManagerTest, TheEvictionOrderAmongTilesOfTheSameSecondFollowsTheKeyText) {
    arrive("3-2-1", 1);
    arrive("3-10-1", 1);
    arrive("3-1-1", 1);
    // Byte order: "3-1-1" < "3-10-1" < "3-2-1". Checked through a forced purge of two of
    // them, one kept in use.
    tiles().getTile(10, 1, 3, "3-10-1")->retain();
    // Three bytes are far below the mark, but a forced purge takes the unused tiles all the same.
    tiles().purge(true);
    EXPECT_FALSE(tiles().contains("3-1-1"));
    EXPECT_TRUE(tiles().contains("3-10-1"));
    EXPECT_FALSE(tiles().contains("3-2-1"));
}

TEST_F(MapTileManagerTest, TheDefaultTileIsKeptInUseSoNoPurgeRemovesIt) {
    fwk::MapTile* tile = tiles().getDefaultTile();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->getUseCount(), 1U);
    // makeTileKey refuses zoom 100, so this key cannot clash with one it makes.
    EXPECT_EQ(sentKeys(), (std::vector<std::string>{"100-100-100"}));
    EXPECT_EQ(sent_[0].z, 100);
    // The hold is taken once; a repeated call must not raise the count.
    EXPECT_EQ(tiles().getDefaultTile()->getUseCount(), 1U);
    arrive("100-100-100", 10, "Map data base");
    tiles().purge(true);
    EXPECT_TRUE(tiles().isTileAvailable("100-100-100"));
}

TEST_F(MapTileManagerTest, CopyrightsJoinTheDefaultNoticeWithTheOtherDistinctNotices) {
    arrive("100-100-100", 1, "Base");
    arrive("2-0-0", 1, "Zeta,Base,null,Alpha");
    arrive("2-0-1", 1, "Alpha");
    (void)tiles().getTile(1, 1, 2, "2-1-1"); // asked for, not arrived: not read
    // "Base" comes first although the default key is not in this list. The other notices follow in
    // sorted order, once each, without "null", and the unknown "9-9-9" adds nothing.
    const char* keys[] = {"2-0-0", "2-0-1", "2-1-1", "9-9-9"};
    char out[64] = {};
    ASSERT_TRUE(tiles().getCopyrights(keys, 4, out, sizeof out));
    EXPECT_STREQ(out, "Base, Alpha, Zeta");

    char small[17] = {};
    EXPECT_FALSE(tiles().getCopyrights(keys, 4, small, sizeof small)) << "17 bytes, no room";
    // The text has 4 + 2 + 5 + 2 + 4 = 17 characters, so with its closing zero it needs 18 bytes.
    char exact[18] = {};
    EXPECT_TRUE(tiles().getCopyrights(keys, 4, exact, sizeof exact));
    EXPECT_FALSE(tiles().getCopyrights(keys, 4, nullptr, 100));
}

} // namespace
