#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwk {

// One map tile of the tile cache: its picture bytes and attribution notices once it has
// arrived, and how it is used, which decides when the cache may evict it. A tile in use
// (use count above 0) is never evicted.
class MapTile {
public:
    static constexpr std::size_t kMaxNotices = 10;
    // Tile keys are "zoom-x-y"; the longest valid one is far shorter.
    static constexpr std::size_t kMaxKeyLength = 39;

    // No notices, no data, not answered, not in use, last used now.
    MapTile();
    virtual ~MapTile();
    MapTile(const MapTile&) = delete;
    MapTile& operator=(const MapTile&) = delete;

    // Use count + 1; returns the tile.
    virtual MapTile* retain();
    // Use count - 1 while above 0; reaching 0 makes now the last used time. Returns the new
    // count.
    virtual std::uint32_t release();
    [[nodiscard]] virtual std::uint32_t getUseCount() const;
    // Seconds.
    [[nodiscard]] virtual std::int64_t getLastUsed() const;

    [[nodiscard]] const std::string& key() const { return key_; }
    // Whether the tile has arrived, with or without a picture.
    [[nodiscard]] bool isAnswered() const { return answered_; }
    [[nodiscard]] const std::vector<std::uint8_t>& data() const { return data_; }
    [[nodiscard]] std::uint32_t dataSize() const {
        return static_cast<std::uint32_t>(data_.size());
    }
    [[nodiscard]] const std::vector<std::string>& notices() const { return notices_; }

    // The cache's own changes.
    void setKey(std::string key) { key_ = std::move(key); }
    // Splits the text at every "," and keeps the first kMaxNotices pieces in order.
    void setNotices(const std::string& notices);
    void setData(std::vector<std::uint8_t> data) { data_ = std::move(data); }
    void markAnswered() { answered_ = true; }

private:
    std::vector<std::string> notices_;
    std::vector<std::uint8_t> data_;
    std::string key_;
    bool answered_ = false;
    std::int64_t lastUsed_ = 0;
    std::uint32_t useCount_ = 0;
};

} // namespace fwk
