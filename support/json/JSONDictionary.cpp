#include "support/json/JSONDictionary.h"

#include "support/json/JSONBlocks.h"

#include "support/json/JSONValue.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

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
bool keysAreDistinct(const JSONDictionary::Entry* first, const JSONDictionary::Entry* last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count > kLinearSearchLimit) {
        return false;
    }
    // A handful of words are compared pair by pair, without a branch.
    constexpr std::size_t kPairwiseLimit = 6;
    if (count <= kPairwiseLimit) {
        std::array<std::uint64_t, kPairwiseLimit> words{};
        for (std::size_t n = 0; n < count; ++n) {
            words[n] = signatureOf(first[n].first);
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

// Before the members: their room and, past the linear-search size, the hash index (slots of
// member numbers plus one, 0 free).
struct JSONDictionary::Header {
    std::uint32_t capacity;
    std::uint32_t indexSlots;
    std::uint32_t* index;
};

namespace {

constexpr std::size_t kHeaderSize = 16;

// The size of the block that holds the header and room for `capacity` members.
std::size_t blockBytes(std::size_t capacity) {
    return capacity == 0 ? 0 : kHeaderSize + capacity * sizeof(JSONDictionary::Entry);
}

} // namespace

JSONDictionary::Header* JSONDictionary::header() const noexcept {
    static_assert(sizeof(Header) <= kHeaderSize && kHeaderSize % alignof(Entry) == 0);
    return std::launder(
        reinterpret_cast<Header*>(reinterpret_cast<std::byte*>(entries_) - kHeaderSize));
}

std::size_t JSONDictionary::capacity() const noexcept {
    return entries_ == nullptr ? 0 : header()->capacity;
}

void JSONDictionary::reallocate(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        detail::throwTooLong();
    }
    // Members move by their bytes, so the block can simply grow.
    void* old = entries_ == nullptr ? nullptr : static_cast<void*>(header());
    void* grown = detail::resizeBlock(old, blockBytes(capacity()), blockBytes(count));
    if (old == nullptr) {
        new (grown) Header{0, 0, nullptr};
    }
    entries_ = reinterpret_cast<Entry*>(static_cast<std::byte*>(grown) + kHeaderSize);
    header()->capacity = static_cast<std::uint32_t>(count);
}

void JSONDictionary::destroy() noexcept {
    if (entries_ == nullptr) {
        return;
    }
    for (Entry *entry = entries_, *last = entries_ + size_; entry != last; ++entry) {
        entry->~Entry();
    }
    if (header()->index != nullptr) {
        std::free(header()->index);
    }
    detail::freeBlock(header(), blockBytes(capacity()));
    entries_ = nullptr;
    size_ = 0;
}

JSONDictionary::~JSONDictionary() {
    destroy();
}

JSONDictionary::JSONDictionary(JSONDictionary&& other) noexcept
    : entries_(std::exchange(other.entries_, nullptr)), size_(std::exchange(other.size_, 0)) {}

JSONDictionary& JSONDictionary::operator=(JSONDictionary&& other) noexcept {
    if (this != &other) {
        // The other dictionary may live inside this one: take it before letting this one go.
        Entry* const entries = std::exchange(other.entries_, nullptr);
        const std::uint32_t size = std::exchange(other.size_, 0);
        destroy();
        entries_ = entries;
        size_ = size;
    }
    return *this;
}

JSONDictionary::JSONDictionary(const JSONDictionary& other) {
    if (other.size_ == 0) {
        return;
    }
    try {
        reallocate(other.size_);
        for (const Entry& entry : other) {
            new (entries_ + size_) Entry(entry);
            ++size_;
        }
        if (other.header()->index != nullptr) {
            rebuildIndex();
        }
    } catch (...) {
        destroy();
        throw;
    }
}

JSONDictionary& JSONDictionary::operator=(const JSONDictionary& other) {
    if (this != &other) {
        *this = JSONDictionary(other);
    }
    return *this;
}

void JSONDictionary::reserve(std::size_t count) {
    if (count > capacity()) {
        reallocate(count);
    }
}

const JSONValue* JSONDictionary::find(std::string_view key) const {
    const std::size_t at = indexOf(key);
    return at == kNone ? nullptr : &entries_[at].second;
}

JSONValue* JSONDictionary::find(std::string_view key) {
    const std::size_t at = indexOf(key);
    return at == kNone ? nullptr : &entries_[at].second;
}

bool JSONDictionary::set(std::string_view key, JSONValue value) {
    const std::size_t at = indexOf(key);
    if (at != kNone) {
        entries_[at].second = std::move(value);
        return false;
    }
    // The key is made before the room is, as it may be a view of one of the members.
    Entry entry{JSONString(key), std::move(value)};
    if (size_ == capacity()) {
        reallocate(std::max<std::size_t>(4, std::size_t{size_} * 2));
    }
    new (entries_ + size_) Entry(std::move(entry));
    ++size_;
    const Header* const head = header();
    if (head->index != nullptr) {
        // Keep the table at most half full.
        if (std::size_t{size_} * 2 > head->indexSlots) {
            rebuildIndex();
        } else {
            insertIntoIndex(size_ - 1);
        }
    } else if (size_ > kLinearSearchLimit) {
        rebuildIndex();
    }
    return true;
}

void JSONDictionary::adopt(Entry* first, std::size_t count, bool distinct) {
    if (count == 0) {
        return;
    }
    if ((distinct && count <= kLinearSearchLimit) || keysAreDistinct(first, first + count)) {
        reallocate(count);
        std::memcpy(static_cast<void*>(entries_), first, count * sizeof(Entry));
        size_ = static_cast<std::uint32_t>(count);
        return;
    }
    // The members are stored one by one; those moved from are left for their owner to free.
    reallocate(count);
    for (Entry *entry = first, *last = first + count; entry != last; ++entry) {
        set(entry->first, std::move(entry->second));
        entry->~Entry();
    }
}

std::size_t JSONDictionary::indexOf(std::string_view key) const {
    if (entries_ == nullptr) {
        return kNone;
    }
    const Header* const head = header();
    if (head->index == nullptr) {
        for (std::size_t i = 0; i < size_; ++i) {
            if (entries_[i].first == key) {
                return i;
            }
        }
        return kNone;
    }
    const std::uint32_t* const slots = head->index;
    const std::size_t mask = head->indexSlots - 1;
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
    Header* const head = header();
    const std::size_t capacity = std::bit_ceil(std::size_t{size_} * 4);
    if (capacity > std::numeric_limits<std::uint32_t>::max()) {
        detail::throwTooLong();
    }
    auto* slots = static_cast<std::uint32_t*>(std::calloc(capacity, sizeof(std::uint32_t)));
    if (slots == nullptr) {
        throw std::bad_alloc();
    }
    std::free(head->index);
    head->index = slots;
    head->indexSlots = static_cast<std::uint32_t>(capacity);
    for (std::size_t i = 0; i < size_; ++i) {
        insertIntoIndex(i);
    }
}

void JSONDictionary::insertIntoIndex(std::size_t entry) {
    const Header* const head = header();
    std::uint32_t* const slots = head->index;
    const std::size_t mask = head->indexSlots - 1;
    std::size_t slot = hashOf(entries_[entry].first) & mask;
    while (slots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    slots[slot] = static_cast<std::uint32_t>(entry + 1);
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
