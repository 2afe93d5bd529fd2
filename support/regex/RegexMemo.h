#pragma once

#include "support/regex/Regex.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace regex {

// A node, or a repetition from one of its rounds on, at a position of the subject.
struct MemoKey {
    std::int32_t node = -1;
    std::int32_t rounds = 0; // rounds of a repetition taken so far; 0 for other nodes
    std::size_t offset = 0;
    friend bool operator==(const MemoKey&, const MemoKey&) = default;
};

struct CaptureWrite {
    int group = 0;
    ReGroup value;
};

// The outcomes of matching, remembered for one subject: where a key's match ended (null when
// it failed) and the last capture it wrote for each group. It is a cache of bounded size:
// when full it keeps the outcomes nearest to the start of the current attempt (a search
// moves forward, so those are the ones it meets again) and forgets the others.
class RegexMemo {
public:
    struct Outcome {
        const char* result = nullptr;
        std::span<const CaptureWrite> writes;
    };

    explicit RegexMemo(std::size_t maxEntries = std::size_t{1} << 18);

    [[nodiscard]] bool find(const MemoKey& key, Outcome& outcome) const;
    // Keeps the outcome; a key already known keeps its first one.
    void insert(const MemoKey& key, const char* result, std::span<const CaptureWrite> writes);
    // No attempt looks before this offset any more; what lies there can go first.
    void setFloor(std::size_t offset) noexcept { floor_ = offset; }

private:
    struct Slot {
        MemoKey key; // node -1: empty
        const char* result = nullptr;
        std::size_t writesBegin = 0;
        std::size_t writesCount = 0;
    };

    [[nodiscard]] std::size_t home(const MemoKey& key) const noexcept;
    void place(const Slot& slot);
    void grow();
    void evict();

    std::size_t maxEntries_;
    std::size_t size_ = 0;
    std::size_t floor_ = 0;
    std::vector<Slot> slots_; // open addressing, a power of two long
    std::vector<CaptureWrite> writes_;
};

} // namespace regex
