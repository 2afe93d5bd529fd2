#include "core/libcommon/HeaderMap.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fwk {
namespace {

// The smallest text buffer worth allocating.
constexpr std::size_t kMinimumText = 256;

// The text buffer keeps this many bytes past its capacity, so that eight bytes can be read or
// written at any stored name without a check (what lies past the name is masked or rewritten
// unchanged).
constexpr std::size_t kSlack = 8;

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of every byte of word that is an ASCII capital letter.
inline std::uint64_t CapitalBits(std::uint64_t word) {
    const std::uint64_t low7 = word & ~kHighBits;
    const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'A');
    const std::uint64_t pastZ = low7 + kOnes * (0x80 - 'Z' - 1);
    return (atLeastA ^ pastZ) & ~word & kHighBits;
}

inline std::uint64_t Load8(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
}

// The mask of a key's first n bytes (n < 8).
inline std::uint64_t LeadingBytes(std::size_t n) {
    return ~(~std::uint64_t{0} >> (8 * n));
}

// The key of a name whose first eight bytes (as far as it has them) are word, in memory
// order.
inline std::uint64_t KeyOfWord(std::uint64_t word, std::size_t size) {
    const std::uint64_t key = __builtin_bswap64(word);
    return size >= 8 ? key : key & LeadingBytes(size);
}

// Plain byte order.
bool Before(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t n = 0; n < common; ++n) {
        if (a[n] != b[n]) {
            return static_cast<unsigned char>(a[n]) < static_cast<unsigned char>(b[n]);
        }
    }
    return a.size() < b.size();
}

} // namespace

// Slot numbers ordered by their names; finds a name in O(log n) without copying it.
class HeaderMap::Index {
public:
    explicit Index(const HeaderMap& map) : numbers_(Less{&map}) {}

    void Insert(std::size_t number) { numbers_.insert(static_cast<std::uint32_t>(number)); }
    [[nodiscard]] std::size_t Find(std::string_view name, std::size_t absent) const {
        const auto found = numbers_.find(name);
        return found == numbers_.end() ? absent : *found;
    }

private:
    struct Less {
        using is_transparent = void;
        const HeaderMap* map;
        bool operator()(std::uint32_t a, std::uint32_t b) const {
            return map->NameAt(a) < map->NameAt(b);
        }
        bool operator()(std::uint32_t a, std::string_view b) const { return map->NameAt(a) < b; }
        bool operator()(std::string_view a, std::uint32_t b) const { return a < map->NameAt(b); }
    };

    std::set<std::uint32_t, Less> numbers_;
};

HeaderMap::HeaderMap() = default;

HeaderMap::~HeaderMap() = default;

HeaderMap::HeaderMap(const HeaderMap& other) {
    *this = other;
}

HeaderMap& HeaderMap::operator=(const HeaderMap& other) {
    if (this != &other) {
        Clear();
        // Stored in the other map's slot order, so that its order still holds.
        for (std::size_t n = 0; n < other.slots_.size(); ++n) {
            Set(other.NameAt(n), other.ValueAt(n));
        }
    }
    return *this;
}

// The index refers to the map it was built for; a moved map builds its own when needed.
HeaderMap::HeaderMap(HeaderMap&& other) noexcept
    : slots_(std::move(other.slots_)), text_(std::move(other.text_)),
      textSize_(std::exchange(other.textSize_, 0)),
      textCapacity_(std::exchange(other.textCapacity_, 0)),
      ordered_(std::exchange(other.ordered_, true)), keyBits_(std::exchange(other.keyBits_, 0)) {
    other.slots_.clear();
    other.Invalidate();
}

HeaderMap& HeaderMap::operator=(HeaderMap&& other) noexcept {
    if (this != &other) {
        slots_ = std::move(other.slots_);
        text_ = std::move(other.text_);
        textSize_ = std::exchange(other.textSize_, 0);
        textCapacity_ = std::exchange(other.textCapacity_, 0);
        ordered_ = std::exchange(other.ordered_, true);
        keyBits_ = std::exchange(other.keyBits_, 0);
        other.slots_.clear();
        other.Invalidate();
        Invalidate();
    }
    return *this;
}

void HeaderMap::Invalidate() {
    index_.reset();
    orderValid_ = false;
}

void HeaderMap::BuildIndex() const {
    index_ = std::make_unique<Index>(*this);
    for (std::size_t n = 0; n < slots_.size(); ++n) {
        index_->Insert(n);
    }
}

bool HeaderMap::SlotBefore(std::size_t n, Probe probe) const {
    const std::uint64_t key = slots_[n].key;
    if (key != probe.key) {
        return key < probe.key;
    }
    return Before(NameAt(n), probe.name);
}

bool HeaderMap::SlotsBefore(std::size_t a, std::size_t b) const {
    return SlotBefore(a, Probe{NameAt(b), slots_[b].key});
}

std::size_t HeaderMap::Locate(std::string_view name) const {
    return Locate(Probe{name, KeyOf(name)});
}

std::size_t HeaderMap::Locate(Probe probe) const {
    const std::size_t count = slots_.size();
    const std::string_view name = probe.name;
    if (count <= kShort) {
        if ((keyBits_ & KeyBit(probe.key)) == 0) {
            return count;
        }
        for (std::size_t n = 0; n < count; ++n) {
            const Slot& slot = slots_[n];
            if (slot.key == probe.key && slot.nameSize == name.size() &&
                (name.size() <= 8 || SameTail<false>(text_.get() + slot.name, name))) {
                return n;
            }
        }
        return count;
    }
    if (ordered_) {
        std::size_t low = 0;
        std::size_t high = count;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (SlotBefore(middle, probe)) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low < count && NameAt(low) == name ? low : count;
    }
    if (!index_) {
        BuildIndex();
    }
    return index_->Find(name, count);
}

std::optional<std::string_view> HeaderMap::FindLong(std::string_view name) const {
    const std::size_t at = Locate(name);
    if (at == slots_.size()) {
        return std::nullopt;
    }
    return ValueAt(at);
}

std::optional<std::string_view> HeaderMap::FindLowerCasedLong(std::string_view name) const {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return FindLong(lower);
}

void HeaderMap::Grow(std::size_t extra) {
    // Replaced and erased text is left behind until the buffer must grow; growing copies
    // only the live text, so what is left behind never outweighs the buffer.
    std::size_t live = 0;
    for (const Slot& slot : slots_) {
        live += slot.nameSize + slot.valueSize;
    }
    const std::size_t capacity = std::max({kMinimumText, 2 * (live + extra), textCapacity_});
    auto text = std::make_unique<char[]>(capacity + kSlack);
    std::size_t size = 0;
    for (Slot& slot : slots_) {
        std::memcpy(text.get() + size, text_.get() + slot.name, slot.nameSize);
        slot.name = size;
        size += slot.nameSize;
        std::memcpy(text.get() + size, text_.get() + slot.value, slot.valueSize);
        slot.value = size;
        size += slot.valueSize;
    }
    text_ = std::move(text);
    textSize_ = size;
    textCapacity_ = capacity;
}

namespace {

// Copies a few bytes without a call: header names and values are mostly short.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 16) {
        char head[16];
        char tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    } else if (n >= 8) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    }
}

inline void Store8(char* at, std::uint64_t word) {
    std::memcpy(at, &word, 8);
}

// The word with its capitals among the first n bytes (in memory order) lower-cased.
inline std::uint64_t LowerFirst(std::uint64_t word, std::size_t n) {
    std::uint64_t capitals = CapitalBits(word);
    if (n < 8) {
        capitals &= ~(~std::uint64_t{0} << (8 * n));
    }
    return word | (capitals >> 2);
}

// Copies n bytes and lower-cases the first `lower` of them on the way, eight bytes at a time
// (up to eight bytes past n may be written: the text buffer's slack). Returns the first eight
// bytes written, so that the name's key needs no load of what was just stored.
inline std::uint64_t CopyLowering(char* to, const char* from, std::size_t n, std::size_t lower) {
#if defined(__SSE2__) && defined(__x86_64__)
    if (n >= 16 && n <= 32) {
        // The usual header line: two overlapping sixteen-byte pieces, the capitals among the
        // first `lower` bytes turned into small letters by adding 0x20.
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i limit = _mm_set1_epi8(static_cast<char>(lower));
        const auto lowered = [&limit](__m128i bytes, __m128i at) {
            const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                                  _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
            const __m128i inName = _mm_cmplt_epi8(at, limit);
            return _mm_or_si128(bytes,
                                _mm_and_si128(_mm_and_si128(capital, inName), _mm_set1_epi8(0x20)));
        };
        const __m128i head =
            lowered(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), index);
        const __m128i tail =
            lowered(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)),
                    _mm_add_epi8(index, _mm_set1_epi8(static_cast<char>(n - 16))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), tail);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(head));
    }
#endif
    if (n < 8) {
        std::uint64_t word = 0;
        if (n >= 4) {
            std::uint32_t head = 0;
            std::uint32_t tail = 0;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            word = head | (std::uint64_t{tail} << (8 * (n - 4)));
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                word |= std::uint64_t{static_cast<unsigned char>(from[i])} << (8 * i);
            }
        }
        word = LowerFirst(word, lower);
        Store8(to, word);
        return word;
    }
    const std::uint64_t first = LowerFirst(Load8(from), lower);
    Store8(to, first);
    std::size_t i = 8;
    for (; i + 8 <= n; i += 8) {
        if (i >= lower && n - i > 32) {
            std::memcpy(to + i, from + i, n - i);
            return first;
        }
        const std::uint64_t word = Load8(from + i);
        Store8(to + i, i < lower ? LowerFirst(word, lower - i) : word);
    }
    if (i < n) {
        // The last few bytes, as the word that ends with them.
        const std::size_t at = n - 8;
        const std::uint64_t word = Load8(from + at);
        Store8(to + at, at < lower ? LowerFirst(word, lower - at) : word);
    }
    return first;
}

// How many bytes lie between the end of name and the start of value when value follows
// name closely in one text (a header line: a colon and a blank); more than 2 otherwise.
inline std::size_t GapBetween(std::string_view name, std::string_view value) {
    const auto end = reinterpret_cast<std::uintptr_t>(name.data() + name.size());
    const auto start = reinterpret_cast<std::uintptr_t>(value.data());
    return start >= end ? start - end : 3;
}

} // namespace

template <bool kLowerCase>
void HeaderMap::Store(std::string_view name, std::string_view value) {
    // A name and value from one header line are copied together, colon and all.
    const std::size_t gap = GapBetween(name, value);
    const bool together = gap <= 2;
    const std::size_t valueOffset = name.size() + (together ? gap : 0);
    const std::size_t length = valueOffset + value.size();
    Reserve(length);
    // The name goes to the end of the text first; it stays there only when it is new.
    char* at = text_.get() + textSize_;
    const std::size_t lower = kLowerCase ? name.size() : 0;
    std::uint64_t first = 0;
    if (together) {
        first = CopyLowering(at, name.data(), length, lower);
    } else {
        first = CopyLowering(at, name.data(), name.size(), lower);
        CopyBytes(at + valueOffset, value.data(), value.size());
    }
    const Probe stored{std::string_view(at, name.size()), KeyOfWord(first, name.size())};
    const std::size_t count = slots_.size();
    // The usual case: names in ascending order, each one past the last.
    if (count == 0 || (ordered_ && SlotBefore(count - 1, stored))) {
        slots_.push_back(
            Slot{textSize_, name.size(), textSize_ + valueOffset, value.size(), stored.key});
        textSize_ += length;
        orderValid_ = false;
        keyBits_ |= KeyBit(stored.key);
        if (index_) {
            index_->Insert(count);
        }
        return;
    }
    StoreOutOfOrder(stored, value, valueOffset, length);
}

// Kept apart from the usual case, which then needs fewer registers.
__attribute__((noinline)) void HeaderMap::StoreOutOfOrder(Probe stored, std::string_view value,
                                                          std::size_t valueOffset,
                                                          std::size_t length) {
    const std::size_t count = slots_.size();
    if (const std::size_t found = Locate(stored); found < count) {
        Slot& slot = slots_[found];
        if (value.size() > slot.valueSize) {
            slot.value = textSize_;
            textSize_ += value.size();
        }
        CopyBytes(text_.get() + slot.value, value.data(), value.size());
        slot.valueSize = value.size();
        return;
    }
    slots_.push_back(
        Slot{textSize_, stored.name.size(), textSize_ + valueOffset, value.size(), stored.key});
    textSize_ += length;
    orderValid_ = false;
    keyBits_ |= KeyBit(stored.key);
    if (ordered_ && count < kShort) {
        std::size_t place = 0;
        while (place < count && SlotBefore(place, stored)) {
            ++place;
        }
        std::rotate(slots_.begin() + static_cast<std::ptrdiff_t>(place),
                    slots_.begin() + static_cast<std::ptrdiff_t>(count), slots_.end());
        return;
    }
    ordered_ = false;
    if (index_) {
        index_->Insert(count);
    } else if (slots_.size() > kShort) {
        BuildIndex();
    }
}

// Lookups in a short map scan every slot when it is out of order, and iterating it sorts its
// slot numbers once; both cost less than moving slots for every name that arrives out of
// order.
__attribute__((noinline)) bool HeaderMap::AppendUnordered(std::size_t nameSize,
                                                          std::size_t valueStart,
                                                          std::size_t valueSize,
                                                          std::uint64_t key) {
    // A full slot vector is left to the general store, so that this stays a leaf that
    // needs no registers saved.
    if (slots_.size() == slots_.capacity()) {
        return false;
    }
    for (const Slot& stored : slots_) {
        if (stored.key == key) {
            return false;
        }
    }
    slots_.push_back(Slot{textSize_, nameSize, textSize_ + valueStart, valueSize, key});
    textSize_ += valueStart + valueSize;
    keyBits_ |= KeyBit(key);
    ordered_ = false;
    orderValid_ = false;
    return true;
}

void HeaderMap::Set(std::string_view name, std::string_view value) {
    Store<false>(name, value);
}

void HeaderMap::SetLowerCased(std::string_view name, std::string_view value) {
    Store<true>(name, value);
}

bool HeaderMap::Erase(std::string_view name) {
    const std::size_t at = Locate(name);
    if (at >= slots_.size()) {
        return false;
    }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(at));
    // Slot numbers past the erased one have moved.
    Invalidate();
    return true;
}

void HeaderMap::BuildOrder() const {
    order_.resize(slots_.size());
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    std::sort(order_.begin(), order_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return SlotsBefore(a, b); });
    orderValid_ = true;
}

HeaderMap::const_iterator HeaderMap::begin() const {
    if (ordered_) {
        return const_iterator(this, nullptr, 0);
    }
    if (!orderValid_) {
        BuildOrder();
    }
    return const_iterator(this, order_.data(), 0);
}

HeaderMap::const_iterator HeaderMap::end() const {
    return const_iterator(this, nullptr, slots_.size());
}

bool operator==(const HeaderMap& a, const HeaderMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace fwk
