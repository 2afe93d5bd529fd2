#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace fwk {

// Header names to values: one value per name, iterated in plain byte order of the names.
// Names are stored as given by Set, or lower-cased on the way in by SetLowerCased.
//
// The text of every name and value lives in one buffer that the map reuses packet after
// packet; an entry is a slot of offsets into it, so storing a header copies its bytes once
// and allocates nothing once the map has warmed up. Names that arrive in ascending order (as
// every packet that our writer sends carries them) are appended, and the slots then are the
// order itself. A short map that receives a name out of order appends it all the same (a
// reader's line) or moves it into place (a name set by the program), and sorts slot numbers
// only when it is iterated. A long map that received names out of order keeps a tree of slot
// numbers for lookups and builds its order only when it is iterated, so storing or finding a
// name costs O(log n) whatever a peer sends.
class HeaderMap {
public:
    // A name and its value; views into the map, valid until it changes.
    using Entry = std::pair<std::string_view, std::string_view>;

    // Walks the entries in byte order of their names.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;
        struct pointer {
            Entry entry;
            const Entry* operator->() const { return &entry; }
        };

        const_iterator() = default;
        reference operator*() const { return map_->EntryAt(order_ ? order_[at_] : at_); }
        pointer operator->() const { return pointer{**this}; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.at_ == b.at_;
        }

    private:
        friend class HeaderMap;
        const_iterator(const HeaderMap* map, const std::uint32_t* order, std::size_t at)
            : map_(map), order_(order), at_(at) {}

        const HeaderMap* map_ = nullptr;
        const std::uint32_t* order_ = nullptr; // null: the slots are in order
        std::size_t at_ = 0;
    };

    HeaderMap();
    HeaderMap(const HeaderMap& other);
    HeaderMap& operator=(const HeaderMap& other);
    HeaderMap(HeaderMap&& other) noexcept;
    HeaderMap& operator=(HeaderMap&& other) noexcept;
    ~HeaderMap();

    // The value stored under name, or none. Valid until the map changes. Inline for the short
    // maps of packets: a name known to the compiler has its key worked out at compile time.
    [[nodiscard]] std::optional<std::string_view> Find(std::string_view name) const {
        if (slots_.size() > kShort) {
            return FindLong(name);
        }
        return FindShort<false>(name, KeyOf(name));
    }
    // The value stored under the lower-cased (ASCII) form of name, or none.
    [[nodiscard]] std::optional<std::string_view> FindLowerCased(std::string_view name) const {
        if (slots_.size() > kShort) {
            return FindLowerCasedLong(name);
        }
        return FindShort<true>(name, LowerWord(KeyOf(name)));
    }
    // Stores or replaces the value under name. Neither may point into this map.
    void Set(std::string_view name, std::string_view value);
    // The same under the lower-cased (ASCII) form of name, without a copy in between.
    void SetLowerCased(std::string_view name, std::string_view value);
    // For a reader of header lines: the same as SetLowerCased with the name and value of a line
    // that holds the name, one or two bytes (a colon and maybe a blank), then the value, and
    // whose first `readable` bytes may be read. A short line that sorts after the last name
    // is stored inline, in a few word moves.
    void SetLowerCasedLine(const char* line, std::size_t nameSize, std::size_t valueStart,
                           std::size_t valueSize, std::size_t readable) {
        const std::size_t length = valueStart + valueSize;
        // A map with an index (long and out of order) takes neither inline case below.
        if (length <= kLineCopy && readable >= kLineCopy && nameSize <= 16) {
            if (textCapacity_ - textSize_ < kLineCopy) {
                Grow(kLineCopy);
            }
            char* const to = text_.get() + textSize_;
            std::memcpy(to, line, kLineCopy);
            // The name's first sixteen bytes lowered at once, without a branch on its length.
            const std::uint64_t head = LowerNameBytes(line, nameSize, to);
            const std::uint64_t key = __builtin_bswap64(head);
            const std::uint64_t bit = KeyBit(key);
            if (ordered_ && (slots_.empty() || slots_.back().key < key)) {
                // No order of slot numbers to drop: a map in order is walked without one.
                slots_.push_back(Slot{textSize_, nameSize, textSize_ + valueStart, valueSize, key});
                textSize_ += length;
                keyBits_ |= bit;
                return;
            }
            // A peer that does not sort its lines: a new name in a short map is appended all
            // the same, and the map is marked unordered. A name whose key bit is clear is surely
            // new and appended here; the rest are compared with every stored key first (out of
            // line, so that the cases above stay small).
            if (slots_.size() < kShort) {
                if ((keyBits_ & bit) == 0) {
                    slots_.push_back(
                        Slot{textSize_, nameSize, textSize_ + valueStart, valueSize, key});
                    textSize_ += length;
                    keyBits_ |= bit;
                    ordered_ = false;
                    orderValid_ = false;
                    return;
                }
                if (AppendUnordered(nameSize, valueStart, valueSize, key)) {
                    return;
                }
            }
            // What was copied past the text's end is left there unused.
        }
        SetLowerCased(std::string_view(line, nameSize),
                      std::string_view(line + valueStart, valueSize));
    }
    // How many bytes SetLowerCasedLine copies at once.
    static constexpr std::size_t kLineCopy = 32;

    // Erases name; false when it was absent.
    bool Erase(std::string_view name);
    // Drops every entry and keeps the storage.
    void Clear() {
        slots_.clear();
        textSize_ = 0;
        ordered_ = true;
        keyBits_ = 0;
        if (index_) {
            Invalidate();
        }
        orderValid_ = false;
    }

    [[nodiscard]] std::size_t size() const { return slots_.size(); }
    [[nodiscard]] bool empty() const { return slots_.empty(); }
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;

    friend bool operator==(const HeaderMap& a, const HeaderMap& b);

private:
    class Index;

    // Up to this many entries a plain scan beats any index, and moving a name into place
    // costs no more than the scan.
    static constexpr std::size_t kShort = 16;

    static char Lower(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Every ASCII capital among the eight bytes of word made a small letter.
    static std::uint64_t LowerWord(std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
        const std::uint64_t low7 = word & ~kHighBits;
        const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'A');
        const std::uint64_t pastZ = low7 + kOnes * (0x80 - 'Z' - 1);
        return word | (((atLeastA ^ pastZ) & ~word & kHighBits) >> 2);
    }
    // The word (eight bytes in memory order) with the capitals among its first n bytes made
    // small letters.
    static std::uint64_t LowerFirst(std::uint64_t word, std::size_t n) {
        const std::uint64_t lowered = LowerWord(word);
        if (n >= 8) {
            return lowered;
        }
        const std::uint64_t first = (std::uint64_t{1} << (8 * n)) - 1;
        return (lowered & first) | (word & ~first);
    }
    // Copies the sixteen bytes at from to to with the ASCII capitals among the first n (at
    // most sixteen) made small letters; the first eight bytes of the name (zero-padded) as
    // they lie in memory.
    static std::uint64_t LowerNameBytes(const char* from, std::size_t n, char* to) {
#if defined(__SSE2__) && defined(__x86_64__)
        // 0xff for the first n bytes: sixteen bytes of the table from 16 - n on.
        alignas(16) static constexpr unsigned char kPrefix[32] = {
            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
            0xff, 0xff, 0xff, 0xff, 0xff, 0,    0,    0,    0,    0,    0};
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i inName = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPrefix + 16 - n));
        // Signed comparisons: bytes from 0x80 on are negative and never capitals.
        const __m128i capitals = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                               _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
        const __m128i lowered = _mm_or_si128(
            bytes, _mm_and_si128(_mm_and_si128(capitals, inName), _mm_set1_epi8(0x20)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lowered);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_and_si128(lowered, inName)));
#else
        std::uint64_t words[2] = {};
        std::memcpy(words, from, 16);
        for (std::size_t w = 0; w < 2; ++w) {
            const std::size_t count = n > 8 * w ? std::min<std::size_t>(n - 8 * w, 8) : 0;
            words[w] = LowerFirst(words[w], count);
        }
        std::memcpy(to, words, 16);
        const std::size_t first = n < 8 ? n : 8;
        return first == 0 ? 0 : words[0] & (~std::uint64_t{0} >> (64 - 8 * first));
#endif
    }
    // One of 64 bits chosen by a name's key (see keyBits_). The multiplier gives each of the
    // names that chat packets usually carry (mesg-id, ps, from, type, timestamp, status,
    // correlation-id, total-length, last, content-length, ...) a bit of its own, so that a
    // head of them in any order is stored without comparing keys.
    static std::uint64_t KeyBit(std::uint64_t key) {
        return std::uint64_t{1} << ((key * 0x9E37C5B97F4A7C61ULL) >> 58);
    }
    // A name's first eight bytes as one big-endian number, zero-padded; nothing past the
    // name is read.
    static std::uint64_t KeyOf(std::string_view name) {
        const char* at = name.data();
        const std::size_t size = name.size();
        std::uint64_t key = 0;
        if (size >= 8) {
            std::memcpy(&key, at, 8);
            return __builtin_bswap64(key);
        }
        if (size >= 4) {
            std::uint32_t head = 0;
            std::uint32_t tail = 0;
            std::memcpy(&head, at, 4);
            std::memcpy(&tail, at + size - 4, 4);
            return (std::uint64_t{__builtin_bswap32(head)} << 32) |
                   (std::uint64_t{__builtin_bswap32(tail)} << (8 * (8 - size)));
        }
        for (std::size_t n = 0; n < size; ++n) {
            key |= std::uint64_t{static_cast<unsigned char>(at[n])} << (56 - 8 * n);
        }
        return key;
    }

    template <bool kFold>
    [[nodiscard]] std::optional<std::string_view> FindShort(std::string_view name,
                                                            std::uint64_t key) const {
        const auto same = [this, &name, key](const Slot& slot) {
            return slot.key == key && slot.nameSize == name.size() &&
                   (name.size() <= 8 || SameTail<kFold>(text_.get() + slot.name, name));
        };
        // Most names looked up are absent, which the key bits mostly tell at once.
        if ((keyBits_ & KeyBit(key)) == 0) {
            return std::nullopt;
        }
        if (!ordered_) {
            // Slots out of order (a peer's lines): every slot is looked at, with a test that
            // is nearly always false, so the processor foresees it. Newest first: a builder
            // sets the length and the chunk headers last, and those are the ones looked up.
            for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot) {
                if (same(*slot)) {
                    return std::string_view(text_.get() + slot->value, slot->valueSize);
                }
            }
            return std::nullopt;
        }
        // Slots in order have ascending keys: the scan ends at the first key past the name's.
        for (const Slot& slot : slots_) {
            if (slot.key >= key) {
                if (same(slot)) {
                    return std::string_view(text_.get() + slot.value, slot.valueSize);
                }
                if (slot.key > key) {
                    break;
                }
            }
        }
        return std::nullopt;
    }
    // Bytes past the first eight of two names of one size (longer than eight), a word at a
    // time, the last word ending with the names.
    template <bool kFold>
    static bool SameTail(const char* stored, std::string_view name) {
        const std::size_t size = name.size();
        for (std::size_t n = 8;; n += 8) {
            const std::size_t at = n + 8 <= size ? n : size - 8;
            std::uint64_t ours = 0;
            std::uint64_t theirs = 0;
            std::memcpy(&ours, stored + at, 8);
            std::memcpy(&theirs, name.data() + at, 8);
            if (ours != (kFold ? LowerWord(theirs) : theirs)) {
                return false;
            }
            if (at + 8 >= size) {
                return true;
            }
        }
    }
    [[nodiscard]] std::optional<std::string_view> FindLong(std::string_view name) const;
    [[nodiscard]] std::optional<std::string_view> FindLowerCasedLong(std::string_view name) const;

    // Where a name and its value are in the text buffer, with the name's first eight bytes as
    // one big-endian number (zero-padded): most names are told apart, and ordered, by that
    // number alone, without touching their text.
    struct Slot {
        std::size_t name = 0;
        std::size_t nameSize = 0;
        std::size_t value = 0;
        std::size_t valueSize = 0;
        std::uint64_t key = 0;
    };
    // A name looked up or stored, with its key.
    struct Probe {
        std::string_view name;
        std::uint64_t key = 0;
    };

    [[nodiscard]] std::string_view NameAt(std::size_t n) const {
        return {text_.get() + slots_[n].name, slots_[n].nameSize};
    }
    [[nodiscard]] std::string_view ValueAt(std::size_t n) const {
        return {text_.get() + slots_[n].value, slots_[n].valueSize};
    }
    [[nodiscard]] Entry EntryAt(std::size_t n) const {
        return {NameAt(n), ValueAt(n)};
    }

    // Slot number of name, or size() when absent.
    [[nodiscard]] std::size_t Locate(std::string_view name) const;
    [[nodiscard]] std::size_t Locate(Probe probe) const;
    // Whether slot n's name sorts before the probe's.
    [[nodiscard]] bool SlotBefore(std::size_t n, Probe probe) const;
    [[nodiscard]] bool SlotsBefore(std::size_t a, std::size_t b) const;
    template <bool kLowerCase>
    void Store(std::string_view name, std::string_view value);
    // A name that does not sort after the last one: replaces its value or is put in place.
    void StoreOutOfOrder(Probe stored, std::string_view value, std::size_t valueOffset,
                         std::size_t length);
    // Appends the slot of a new name, whose line was copied to the text's end, to a short
    // map, which is then out of order; false, changing nothing, when a stored name has the
    // same key (it may be the same name). The slot's parts come in registers: a slot built
    // on the stack and read back at once stalls the load.
    bool AppendUnordered(std::size_t nameSize, std::size_t valueStart, std::size_t valueSize,
                         std::uint64_t key);
    // Room for extra bytes of text at the end; compacts the text when it has to grow. A map
    // without a buffer makes one even for no bytes: keys are read at the text's end.
    void Reserve(std::size_t extra) {
        if (textCapacity_ - textSize_ < extra || !text_) {
            Grow(extra);
        }
    }
    void Grow(std::size_t extra);
    void Invalidate();
    void BuildIndex() const;
    void BuildOrder() const;

    std::vector<Slot> slots_;
    std::unique_ptr<char[]> text_;
    std::size_t textSize_ = 0;
    std::size_t textCapacity_ = 0;
    // Whether the slots are in ascending order of their names.
    bool ordered_ = true;
    // One bit (KeyBit) for the key of every stored name, so that a name whose bit is clear is
    // known absent without a scan (an erased name's bit may stay: a bit set only costs the
    // scan).
    std::uint64_t keyBits_ = 0;
    // Lookups in a long map whose slots are out of order; built on first need, and dropped
    // when the map is erased from or cleared.
    mutable std::unique_ptr<Index> index_;
    // Slot numbers in order of names, for iterating slots that are out of order. Never valid
    // while the slots are in order: such a map is walked without it.
    mutable std::vector<std::uint32_t> order_;
    mutable bool orderValid_ = false;
};

} // namespace fwk
