/*
 * Remembers match outcomes in an open-addressed table with linear probing, whose slots refer by
 * index to runs in one shared pool of capture writes. insert first makes room, by evict at the
 * entry limit and by grow at half load, then probes for the key's place. find walks the same path
 * and stops at the first empty slot, so entries are not removed singly: evict and grow refill the
 * table through place. The span find hands out points into the pool and lasts only until the next
 * insert.
 */
#include "support/regex/RegexMemo.h"

#include <algorithm>

namespace regex {

namespace {

constexpr std::size_t kInitialSlots = 1024;

// Each step is reversible, so different inputs never give equal results.
std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return h;
}

} // namespace

RegexMemo::RegexMemo(std::size_t maxEntries) : maxEntries_(std::max<std::size_t>(maxEntries, 16)) {}

std::size_t RegexMemo::home(const MemoKey& key) const noexcept {
    // Going through 32 bits unsigned keeps a negative value's sign out of the other half: node 3
    // with 2 rounds packs to 0x300000002.
    const std::uint64_t node = static_cast<std::uint32_t>(key.node);
    const std::uint64_t rounds = static_cast<std::uint32_t>(key.rounds);
    const std::uint64_t h = mix(static_cast<std::uint64_t>(key.offset) ^ mix(node << 32 | rounds));
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
}

bool RegexMemo::find(const MemoKey& key, Outcome& outcome) const {
    // Before the first insert there are no slots, and the mask size() - 1 would wrap round to all
    // ones.
    if (size_ == 0) {
        return false;
    }
    for (std::size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[i];
        if (slot.key.node < 0) {
            return false;
        }
        if (slot.key == key) {
            outcome.result = slot.result;
            outcome.writes =
                std::span<const CaptureWrite>(writes_).subspan(slot.writesBegin, slot.writesCount);
            return true;
        }
    }
}

void RegexMemo::insert(const MemoKey& key, const char* result,
                       std::span<const CaptureWrite> writes) {
    if (size_ >= maxEntries_) {
        evict();
    }
    // At least half the slots stay empty, so every probe ends: for entry 513, 1026 exceeds 1024
    // slots and they double.
    if ((size_ + 1) * 2 > slots_.size()) {
        grow();
    }
    for (std::size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& slot = slots_[i];
        if (slot.key == key) {
            return;
        }
        if (slot.key.node < 0) {
            // The pool's size before the append is where this entry's run begins.
            slot = Slot{key, result, writes_.size(), writes.size()};
            writes_.insert(writes_.end(), writes.begin(), writes.end());
            ++size_;
            return;
        }
    }
}

// Does not compare keys, so the caller must pass one that is not in the table yet.
void RegexMemo::place(const Slot& slot) {
    for (std::size_t i = home(slot.key);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key.node < 0) {
            slots_[i] = slot;
            return;
        }
    }
}

void RegexMemo::grow() {
    std::vector<Slot> old = std::move(slots_);
    // The new size must be set before the first place call, since home masks with it.
    slots_.assign(std::max(kInitialSlots, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
        if (slot.key.node >= 0) {
            place(slot);
        }
    }
}

// Keeps at most half of the entries: those at or past the floor with the lowest offsets.
void RegexMemo::evict() {
    std::vector<Slot> kept;
    kept.reserve(size_);
    for (const Slot& slot : slots_) {
        if (slot.key.node >= 0 && slot.key.offset >= floor_) {
            kept.push_back(slot);
        }
    }
    const std::size_t keep = maxEntries_ / 2;
    // With keep 2 and offsets 5, 7, 7, 9 the cut is 7, and only the entry at 5 stays.
    if (kept.size() > keep) {
        std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keep), kept.end(),
                         [](const Slot& a, const Slot& b) { return a.key.offset < b.key.offset; });
        // Entries at the cut's offset go as well, so that the cut is a clean one.
        const std::size_t cut = kept[keep].key.offset;
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [cut](const Slot& slot) { return slot.key.offset >= cut; }),
                   kept.end());
    }
    std::vector<CaptureWrite> writes;
    // Emptying single slots would break the probe paths that cross them, so the survivors are
    // placed anew, with their writes packed into a fresh pool.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    for (Slot slot : kept) {
        const std::size_t begin = writes.size();
        writes.insert(writes.end(), writes_.begin() + static_cast<std::ptrdiff_t>(slot.writesBegin),
                      writes_.begin() +
                          static_cast<std::ptrdiff_t>(slot.writesBegin + slot.writesCount));
        slot.writesBegin = begin;
        place(slot);
    }
    writes_ = std::move(writes);
    size_ = kept.size();
}

} // namespace regex
