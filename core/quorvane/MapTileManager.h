#pragma once

#include "core/api/CommandRecords.h"
#include "core/api/ScopedSubscription.h"
#include "core/libcommon/Singleton.h"
#include "core/quorvane/MapTile.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace fwk {

// A cache entry as the eviction order sees it: older last use first, then the key's bytes.
class ComparableTileCacheIterator {
public:
    using Entry = std::map<std::string, std::unique_ptr<MapTile>>::iterator;

    explicit ComparableTileCacheIterator(Entry entry) : entry_(entry) {}

    [[nodiscard]] Entry entry() const { return entry_; }
    [[nodiscard]] bool operator<(const ComparableTileCacheIterator& other) const;

private:
    Entry entry_;
};

// The cache of map tiles, asked for one at a time with "Connection/GetTile" (a "TILE"
// request, x, y and z) or through the transport given in its place. Keeps the tiles' pictures
// and attribution notices, a short queue of wanted tiles (the newest asked first), retries
// after pauses, evicts the least recently used unused tiles above a byte budget, and emits
// "core/location/newtile" on every arrival. Times are the platform clock's seconds.
// Main thread only.
class MapTileManager : public Singleton<MapTileManager> {
public:
    // Sends one tile request; its completion reports the response code through the record's
    // callback.
    using Transport = std::function<void(api::TileRequest& request)>;

    static constexpr int kMaxZoom = 16;
    static constexpr std::uint64_t kHighMark = 5242880;
    static constexpr std::uint64_t kPurgeTarget = 3495252;
    static constexpr std::size_t kMaxQueued = 8;
    static constexpr std::int64_t kResponseWait = 30;
    static constexpr std::int64_t kRetryPause = 5;
    static constexpr const char* kDefaultTileKey = "100-100-100";
    static constexpr const char* kNewTileEvent = "core/location/newtile";
    static constexpr const char* kLowMemoryEvent = "system/low_memory/alert";

    // Needs the data store (for the low-memory event). An empty transport sends
    // "Connection/GetTile".
    explicit MapTileManager(Transport transport = {});
    ~MapTileManager() override;
    MapTileManager(const MapTileManager&) = delete;
    MapTileManager& operator=(const MapTileManager&) = delete;

    // The tile "100-100-100", kept in use from the first call on.
    virtual MapTile* getDefaultTile();
    // The cache entry of key (made when missing), asked for when it has not arrived. Null for
    // a key longer than MapTile::kMaxKeyLength.
    virtual MapTile* getTile(int x, int y, int zoom, const char* key);
    // Arrivals: the tile has no picture / the tile's notices ("," between them) and picture.
    virtual void onTileUnavailable(const char* key, std::size_t keyLength);
    virtual void onTileData(const char* key, std::size_t keyLength, const char* notices,
                            std::size_t noticesLength, const std::uint8_t* data,
                            std::size_t dataLength);
    // Whether the tile has arrived (with or without a picture).
    [[nodiscard]] virtual bool isTileAvailable(const char* key) const;
    // "zoom-x-y"; false (out untouched) unless 0 <= zoom <= 16 and 0 <= x, y < 2^zoom.
    [[nodiscard]] virtual bool makeTileKey(int x, int y, int zoom, std::string& out) const;
    // The default tile's first notice, then ", " and each other distinct notice (not "null")
    // of the arrived tiles among keys, in byte order. Copied with its terminator, and true,
    // when out is given and outSize exceeds its length.
    virtual bool getCopyrights(const char* const* keys, std::size_t count, char* out,
                               std::size_t outSize) const;
    // Sends the front of the queue when nothing waits for a response.
    virtual void issueNextRequest();
    // Above the high mark (or always, when forced), evicts unused arrived tiles oldest first
    // down to the purge target (or all of them, when forced).
    virtual void purge(bool force);
    virtual void removeTile(ComparableTileCacheIterator::Entry entry);
    // The completion of a request: the low 32 bits of the response code.
    virtual void onTileResponse(const long long* result);
    virtual void requestTile(int x, int y, int zoom, const char* key);

    // What the cache holds, for tests and diagnosis.
    [[nodiscard]] std::uint64_t totalBytes() const { return totalBytes_; }
    [[nodiscard]] const std::deque<std::string>& queue() const { return queue_; }
    [[nodiscard]] const std::set<std::string>& outstanding() const { return outstanding_; }
    [[nodiscard]] const std::set<std::string>& accepted() const { return accepted_; }
    [[nodiscard]] bool inFlight() const { return inFlight_; }
    [[nodiscard]] std::int64_t deadline() const { return deadline_; }
    [[nodiscard]] bool contains(const std::string& key) const { return cache_.count(key) != 0; }

private:
    using Cache = std::map<std::string, std::unique_ptr<MapTile>>;

    static void responseArrived(void* context, long long* code);
    // The entry of key, made when missing.
    MapTile& entry(const std::string& key);
    // Fills the request record and sends it; the key waits for its response.
    void send(int x, int y, int zoom, const std::string& key);
    // The key's text from an arrival, or empty when it is too long to be a tile's.
    [[nodiscard]] static std::string arrivedKey(const char* key, std::size_t keyLength);
    void tileAnswered(const std::string& key);

    api::TileRequest request_;
    Transport transport_;
    std::uint64_t totalBytes_ = 0;
    std::deque<std::string> queue_;
    std::set<std::string> outstanding_;
    std::set<std::string> accepted_;
    Cache cache_;
    bool inFlight_ = false;
    std::int64_t deadline_ = 0;
    // Last: ends before the cache goes.
    api::ScopedSubscription lowMemory_;
};

} // namespace fwk
