#include "support/json/JSONDictionary.h"

#include "support/json/JSONValue.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>

namespace json {

namespace {

// Up to this many members a search compares keys one by one, which is faster than hashing
// for the small objects that replies are made of.
constexpr std::size_t kLinearSearchLimit = 32;

std::size_t hashOf(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// A word that differs between two keys of up to eight bytes, and mostly between longer ones.
std::uint64_t signatureOf(std::string_view key) {
    const std::size_t size = key.size();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (size >= 8) {
        std::memcpy(&head, key.data(), 8);
        std::memcpy(&tail, key.data() + size - 8, 8);
    } else if (size >= 4) {
        // Two overlapping halves, which together hold every byte.
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, key.data(), 4);
        std::memcpy(&last, key.data() + size - 4, 4);
        head = first | (std::uint64_t{last} << 32);
    } else if (size > 0) {
        auto byte = [&](std::size_t n) {
            return std::uint64_t{static_cast<unsigned char>(key[n])};
        };
        head = byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
    }
    return (head ^ std::rotl(tail, 7)) + size * 0x9E3779B97F4A7C15ULL;
}

// Whether the keys are known to differ without storing them one by one. An object as a reply
// holds it: a few keys, all different. Each key gets a word made of its length and its first
// and last eight bytes (all of a short key); a few words are compared pair by pair, more go
// into a small open-addressed table. Only two equal words (or too many keys for the table)
// answer false, and then the members are stored one by one.
bool keysAreDistinct(std::vector<JSONDictionary::Entry>::const_iterator first,
                     std::vector<JSONDictionary::Entry>::const_iterator last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count > kLinearSearchLimit) {
        return false;
    }
    // A handful of words are compared pair by pair, without a branch.
    constexpr std::size_t kPairwiseLimit = 6;
    if (count <= kPairwiseLimit) {
        std::array<std::uint64_t, kPairwiseLimit> words{};
        for (std::size_t n = 0; n < count; ++n) {
            words[n] = signatureOf((first + static_cast<std::ptrdiff_t>(n))->first);
        }
        bool same = false;
        for (std::size_t a = 1; a < count; ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                same |= words[a] == words[b];
            }
        }
        return !same;
    }
    // The table is at most half full and small enough to clear in a few stores. A slot holds
    // the word's mixed bits, cut to 32 and made odd so that 0 means free; two keys that merely
    // share those bits are a false alarm, which only costs the slow way.
    constexpr int kSlotBits = 6;
    static_assert(std::size_t{1} << kSlotBits >= 2 * kLinearSearchLimit);
    std::array<std::uint32_t, std::size_t{1} << kSlotBits> slots{};
    constexpr std::size_t kMask = slots.size() - 1;
    for (; first != last; ++first) {
        const std::uint64_t mixed = signatureOf(first->first) * 0x9E3779B97F4A7C15ULL;
        const auto tag = static_cast<std::uint32_t>(mixed) | 1U;
        std::size_t slot = mixed >> (64 - kSlotBits);
        while (slots[slot] != 0) {
            if (slots[slot] == tag) {
                return false;
            }
            slot = (slot + 1) & kMask;
        }
        slots[slot] = tag;
    }
    return true;
}

} // namespace

JSONDictionary::JSONDictionary() noexcept = default;
JSONDictionary::~JSONDictionary() = default;
JSONDictionary::JSONDictionary(JSONDictionary&& other) noexcept = default;
JSONDictionary& JSONDictionary::operator=(JSONDictionary&& other) noexcept = default;

JSONDictionary::JSONDictionary(const JSONDictionary& other) : entries_(other.entries_) {
    if (other.index_) {
        index_ = std::make_unique<std::vector<std::size_t>>(*other.index_);
    }
}

JSONDictionary& JSONDictionary::operator=(const JSONDictionary& other) {
    if (this != &other) {
        JSONDictionary copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const JSONValue* JSONDictionary::find(std::string_view key) const {
    const std::size_t at = indexOf(key);
    return at == kNone ? nullptr : &entries_[at].second;
}

JSONValue* JSONDictionary::find(std::string_view key) {
    const std::size_t at = indexOf(key);
    return at == kNone ? nullptr : &entries_[at].second;
}

bool JSONDictionary::set(std::string key, JSONValue value) {
    const std::size_t at = indexOf(key);
    if (at != kNone) {
        entries_[at].second = std::move(value);
        return false;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (index_) {
        // Keep the table at most half full.
        if (entries_.size() * 2 > index_->size()) {
            rebuildIndex();
        } else {
            insertIntoIndex(entries_.size() - 1);
        }
    } else if (entries_.size() > kLinearSearchLimit) {
        rebuildIndex();
    }
    return true;
}

void JSONDictionary::assign(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last) {
    entries_.clear();
    index_.reset();
    if (keysAreDistinct(first, last)) {
        entries_.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        return;
    }
    entries_.reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) {
        set(std::move(first->first), std::move(first->second));
    }
}

void JSONDictionary::settleAppended() {
    if (!index_ && keysAreDistinct(entries_.begin(), entries_.end())) {
        return;
    }
    std::vector<Entry> appended = std::move(entries_);
    assign(appended.begin(), appended.end());
}

std::size_t JSONDictionary::indexOf(std::string_view key) const {
    if (!index_) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                return i;
            }
        }
        return kNone;
    }
    const std::vector<std::size_t>& slots = *index_;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hashOf(key) & mask;; slot = (slot + 1) & mask) {
        const std::size_t entry = slots[slot];
        if (entry == 0) {
            return kNone;
        }
        if (entries_[entry - 1].first == key) {
            return entry - 1;
        }
    }
}

void JSONDictionary::rebuildIndex() {
    const std::size_t capacity = std::bit_ceil(entries_.size() * 4);
    index_ = std::make_unique<std::vector<std::size_t>>(capacity, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        insertIntoIndex(i);
    }
}

void JSONDictionary::insertIntoIndex(std::size_t entry) {
    std::vector<std::size_t>& slots = *index_;
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = hashOf(entries_[entry].first) & mask;
    while (slots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    slots[slot] = entry + 1;
}

bool operator==(const JSONDictionary& a, const JSONDictionary& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& [key, value] : a) {
        const JSONValue* other = b.find(key);
        if (other == nullptr || !(*other == value)) {
            return false;
        }
    }
    return true;
}

} // namespace json
