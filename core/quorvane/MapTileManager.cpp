/*
 * Fetches map tiles one request at a time into a cache with a byte budget. getTile makes an
 * unanswered entry and requestTile queues its key; send moves the key to outstanding_, a good
 * response moves it to accepted_, and the tile's arrival removes it there, marks the entry
 * answered and starts the next request. A failed response puts the key back in the queue for a
 * later arrival or request to send. No timer runs: deadline_ is looked at only in requestTile.
 * Purging spares tiles unanswered or in use, so a pointer kept for long needs retain.
 */
#include "core/quorvane/MapTileManager.h"

#include "core/api/ApiEvents.h"
#include "core/api/Commands.h"
#include "platform/foundation/Clock.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace fwk {

namespace {

std::int64_t now() {
    return platform::clock().now().seconds;
}

// "zoom-x-y" read back; false unless it starts with three numbers joined by "-".
bool readTileKey(const std::string& key, int& zoom, int& x, int& y) {
    const char* at = key.data();
    const char* const end = key.data() + key.size();
    int* const fields[] = {&zoom, &x, &y};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '-') {
                return false;
            }
            ++at;
        }
        // Parsing stops at the first character that is no digit, where the next round demands the
        // "-": "3-7-2" gives zoom 3, x 7, y 2. Ranges are not checked, so the default tile's key
        // passes too.
        const auto [next, error] = std::from_chars(at, end, *fields[i]);
        if (error != std::errc()) {
            return false;
        }
        at = next;
    }
    return true;
}

// The chat connection's tile request. Without the command (no client) nothing would ever
// answer, so the request fails at once and the key waits for its retry.
void sendOverChatConnection(api::TileRequest& request) {
    if (api::call<api::commands::GetTile>(request) == 0 && request.callback != nullptr) {
        // Any code whose low 32 bits are not 0 counts as a failure in onTileResponse.
        long long code = -1;
        request.callback(request.context, &code);
    }
}

} // namespace

bool ComparableTileCacheIterator::operator<(const ComparableTileCacheIterator& other) const {
    const std::int64_t mine = entry_->second->getLastUsed();
    const std::int64_t theirs = other.entry_->second->getLastUsed();
    // Times are whole seconds, so tiles used within the same second tie; the map's keys are
    // distinct and give the sort a strict order.
    if (mine != theirs) {
        return mine < theirs;
    }
    return entry_->first < other.entry_->first;
}

MapTileManager::MapTileManager(Transport transport)
    : transport_(transport ? std::move(transport) : Transport(&sendOverChatConnection)) {
    request_.unused = 96;
    // Set once for all requests; send changes only the coordinates and the key.
    request_.callback = &MapTileManager::responseArrived;
    request_.context = this;
    lowMemory_ = api::ScopedSubscription::Event(kLowMemoryEvent, [this] { purge(true); });
}

MapTileManager::~MapTileManager() = default;

void MapTileManager::responseArrived(void* context, long long* code) {
    // A response that outlives its manager (the connection goes after it) reaches nobody.
    MapTileManager* const manager = IfInstalled();
    // The context is compared and never followed, so an answer meant for a manager that has since
    // been destroyed is not delivered through its old pointer.
    if (manager == nullptr || manager != context || code == nullptr) {
        return;
    }
    manager->onTileResponse(code);
}

MapTile& MapTileManager::entry(const std::string& key) {
    std::unique_ptr<MapTile>& tile = cache_[key];
    if (tile == nullptr) {
        tile = std::make_unique<MapTile>();
    }
    return *tile;
}

MapTile* MapTileManager::getDefaultTile() {
    MapTile* const tile = getTile(100, 100, 100, kDefaultTileKey);
    // Retained only at 0, so repeated calls do not pile up counts, and even a forced purge leaves
    // the tile alone.
    if (tile != nullptr && tile->getUseCount() == 0) {
        tile->retain();
    }
    return tile;
}

MapTile* MapTileManager::getTile(int x, int y, int zoom, const char* key) {
    // Reads at most 40 bytes of the key: 39 characters pass, 40 are refused.
    if (key == nullptr || strnlen(key, MapTile::kMaxKeyLength + 1) > MapTile::kMaxKeyLength) {
        VX_LOG(logging::kLogError, "Refusing a map tile key that is missing or too long");
        return nullptr;
    }
    if (!entry(key).isAnswered()) {
        requestTile(x, y, zoom, key);
    }
    // Looked up again: a transport that answers at once may have filled the cache meanwhile.
    const auto found = cache_.find(key);
    return found != cache_.end() ? found->second.get() : nullptr;
}

bool MapTileManager::isTileAvailable(const char* key) const {
    if (key == nullptr) {
        return false;
    }
    // A plain lookup: asking neither makes an entry nor requests the tile.
    const auto found = cache_.find(key);
    return found != cache_.end() && found->second->isAnswered();
}

bool MapTileManager::makeTileKey(int x, int y, int zoom, std::string& out) const {
    if (x < 0 || y < 0 || zoom < 0 || zoom > kMaxZoom) {
        return false;
    }
    // The zoom is checked first, as it is the shift's width. Zoom 3 has 8 tiles a side, so x 7, y
    // 2 gives "3-7-2" and x 8 is refused.
    const int side = 1 << zoom;
    if (x >= side || y >= side) {
        return false;
    }
    out = std::to_string(zoom) + '-' + std::to_string(x) + '-' + std::to_string(y);
    return true;
}

void MapTileManager::send(int x, int y, int zoom, const std::string& key) {
    request_.x = x;
    request_.y = y;
    request_.z = zoom;
    // Cleared whole, so that no tail of a longer earlier key remains; the last byte stays 0 as the
    // terminator. onTileResponse reads the key back from this record.
    std::memset(request_.key, 0, sizeof request_.key);
    std::memcpy(request_.key, key.data(), std::min(key.size(), sizeof request_.key - 1));
    // The books are kept before sending, so that a transport that answers at once finds the
    // key where its answer expects it.
    outstanding_.insert(key);
    if (!queue_.empty() && queue_.front() == key) {
        queue_.pop_front();
    }
    deadline_ = now() + kResponseWait;
    transport_(request_);
}

void MapTileManager::requestTile(int x, int y, int zoom, const char* key) {
    if (key == nullptr || strnlen(key, MapTile::kMaxKeyLength + 1) > MapTile::kMaxKeyLength) {
        return;
    }
    // Accepted keys whose tiles did not come in time are forgotten here, so that they can be asked
    // for again. The queue is restarted before the new key joins it, so a key already waiting goes
    // first.
    if (deadline_ < now()) {
        accepted_.clear();
        issueNextRequest();
    }
    const std::string wanted(key);
    // A key that is queued, sent or accepted is not asked for twice; a queued one keeps its place.
    if (std::find(queue_.begin(), queue_.end(), wanted) != queue_.end() ||
        accepted_.count(wanted) != 0 || outstanding_.count(wanted) != 0) {
        return;
    }
    queue_.push_front(wanted);
    // A ninth key pushes out the one at the back. Its cache entry stays unanswered, so a later
    // getTile asks for it again.
    if (queue_.size() > kMaxQueued) {
        queue_.pop_back();
    }
    if (!inFlight_) {
        // Set before sending: an answer that comes inside send may clear the flag, and setting it
        // afterwards would leave it on with nothing under way.
        inFlight_ = true;
        send(x, y, zoom, wanted);
    }
}

void MapTileManager::issueNextRequest() {
    while (!queue_.empty() && outstanding_.empty()) {
        const std::string key = queue_.front();
        int zoom = 0;
        int x = 0;
        int y = 0;
        if (readTileKey(key, zoom, x, y)) {
            send(x, y, zoom, key);
            // One send per call. A transport that fails at once has put the key back at the front,
            // and going round again would send it without end.
            break;
        }
        // It can never be sent; left at the front it would hold up every key behind it.
        VX_LOG(logging::kLogError, "Dropping the unreadable map tile key %s", key.c_str());
        queue_.pop_front();
    }
    // A failed key keeps the queue filled and so the flag set, which makes new requests queue up
    // during the pause instead of being sent at once.
    if (outstanding_.empty() && queue_.empty()) {
        inFlight_ = false;
    }
}

void MapTileManager::onTileResponse(const long long* result) {
    // Only the low 32 bits count: -1 is a failure, while 0x100000000 is a success.
    const auto code = static_cast<std::int32_t>(static_cast<std::uint64_t>(*result) & 0xFFFFFFFFU);
    const std::string key(request_.key, strnlen(request_.key, sizeof request_.key));
    outstanding_.erase(key);
    if (code == 0) {
        accepted_.insert(key);
        issueNextRequest();
        return;
    }
    queue_.push_front(key);
    if (queue_.size() > kMaxQueued) {
        queue_.pop_back();
    }
    // With accepted tiles still to come, their arrival restarts the queue. Otherwise a request
    // must do it once the pause is over: after a failure at second 100 the deadline is 105, and a
    // requestTile from 106 on sends again.
    if (accepted_.empty()) {
        deadline_ = now() + kRetryPause;
    }
}

std::string MapTileManager::arrivedKey(const char* key, std::size_t keyLength) {
    if (key == nullptr) {
        return {};
    }
    // The length bounds the search, so the key needs no terminator. An empty result tells the
    // callers to drop the arrival.
    const std::size_t length = strnlen(key, keyLength);
    if (length == 0 || length > MapTile::kMaxKeyLength) {
        VX_LOG(logging::kLogError, "Ignoring a map tile whose key is missing or too long");
        return {};
    }
    return std::string(key, length);
}

void MapTileManager::onTileData(const char* key, std::size_t keyLength, const char* notices,
                                std::size_t noticesLength, const std::uint8_t* data,
                                std::size_t dataLength) {
    const std::string tileKey = arrivedKey(key, keyLength);
    if (tileKey.empty()) {
        return;
    }
    if (dataLength > UINT32_MAX || (data == nullptr && dataLength != 0)) {
        VX_LOG(logging::kLogError, "Ignoring the picture of map tile %s: %zu bytes",
               tileKey.c_str(), dataLength);
        // The tile counts as answered without this picture, so getTile does not go on asking for
        // it.
        onTileUnavailable(tileKey.data(), tileKey.size());
        return;
    }
    MapTile& tile = entry(tileKey);
    tile.setKey(tileKey);
    tile.setNotices(notices != nullptr ? std::string(notices, strnlen(notices, noticesLength))
                                       : std::string());
    // A tile that comes again replaces its picture; the budget counts the new one only.
    totalBytes_ -= std::min<std::uint64_t>(tile.dataSize(), totalBytes_);
    tile.setData(dataLength != 0 ? std::vector<std::uint8_t>(data, data + dataLength)
                                 : std::vector<std::uint8_t>());
    totalBytes_ += tile.dataSize();
    tile.markAnswered();
    accepted_.erase(tileKey);
    // The new tile may itself be evicted here when nobody uses it, so the reference must not be
    // used afterwards.
    purge(false);
    issueNextRequest();
    (void)api::VX_EmitEvent(kNewTileEvent, nullptr);
}

void MapTileManager::onTileUnavailable(const char* key, std::size_t keyLength) {
    const std::string tileKey = arrivedKey(key, keyLength);
    if (tileKey.empty()) {
        return;
    }
    // Only the flag changes: a picture and notices from an earlier arrival stay.
    entry(tileKey).markAnswered();
    accepted_.erase(tileKey);
    issueNextRequest();
    (void)api::VX_EmitEvent(kNewTileEvent, nullptr);
}

void MapTileManager::purge(bool force) {
    if (!force && totalBytes_ <= kHighMark) {
        return;
    }
    std::vector<ComparableTileCacheIterator> unused;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        // An unanswered entry is kept even when forced, as its request may still be under way.
        if (it->second->isAnswered() && it->second->getUseCount() == 0) {
            unused.emplace_back(it);
        }
    }
    std::sort(unused.begin(), unused.end());
    for (const ComparableTileCacheIterator& victim : unused) {
        // The target lies below the high mark, so that not every arrival purges again. Six unused
        // tiles of 1,000,000 bytes exceed 5,242,880; three go, and 3,000,000 is below 3,495,252.
        if (!force && totalBytes_ < kPurgeTarget) {
            break;
        }
        // Erasing from a map leaves the other collected iterators valid.
        removeTile(victim.entry());
    }
}

void MapTileManager::removeTile(ComparableTileCacheIterator::Entry entry) {
    totalBytes_ -= std::min<std::uint64_t>(entry->second->dataSize(), totalBytes_);
    cache_.erase(entry);
}

bool MapTileManager::getCopyrights(const char* const* keys, std::size_t count, char* out,
                                   std::size_t outSize) const {
    std::string base;
    if (const auto found = cache_.find(kDefaultTileKey);
        found != cache_.end() && !found->second->notices().empty()) {
        base = found->second->notices().front();
    }
    // The set drops duplicates and sorts: a default tile with "A,B" and tiles with "C,A" and
    // "B,null" give "A, B, C".
    std::set<std::string> others;
    for (std::size_t i = 0; keys != nullptr && i < count; ++i) {
        if (keys[i] == nullptr) {
            continue;
        }
        const auto found = cache_.find(keys[i]);
        if (found == cache_.end() || !found->second->isAnswered()) {
            continue;
        }
        for (const std::string& notice : found->second->notices()) {
            if (notice != base && notice != "null") {
                others.insert(notice);
            }
        }
    }
    std::string result = base;
    for (const std::string& notice : others) {
        result += ", ";
        result += notice;
    }
    // The terminator needs a byte too: those 7 characters need an outSize of at least 8. On
    // failure out is not written.
    if (out == nullptr || outSize <= result.size()) {
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

} // namespace fwk
