#include "core/libcommon/HeaderMap.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <utility>

namespace fwk {
namespace {

// Up to this many entries a plain scan beats any index, and moving a name into place
// costs no more than the scan.
constexpr std::size_t kShort = 16;
// The smallest text buffer worth allocating.
constexpr std::size_t kMinimumText = 256;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names are short and mostly differ in their first bytes: a plain loop answers before a
// call to memcmp would have started.
template <bool kFold>
bool SameName(std::string_view stored, std::string_view name) {
    if (stored.size() != name.size()) {
        return false;
    }
    for (std::size_t n = 0; n < name.size(); ++n) {
        if (stored[n] != (kFold ? Lower(name[n]) : name[n])) {
            return false;
        }
    }
    return true;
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
      ordered_(std::exchange(other.ordered_, true)) {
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

std::size_t HeaderMap::Locate(std::string_view name) const {
    const std::size_t count = slots_.size();
    if (count <= kShort) {
        for (std::size_t n = 0; n < count; ++n) {
            if (SameName<false>(NameAt(n), name)) {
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
            if (NameAt(middle) < name) {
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

std::optional<std::string_view> HeaderMap::Find(std::string_view name) const {
    const std::size_t at = Locate(name);
    if (at == slots_.size()) {
        return std::nullopt;
    }
    return ValueAt(at);
}

std::optional<std::string_view> HeaderMap::FindLowerCased(std::string_view name) const {
    if (slots_.size() <= kShort) {
        for (std::size_t n = 0; n < slots_.size(); ++n) {
            if (SameName<true>(NameAt(n), name)) {
                return ValueAt(n);
            }
        }
        return std::nullopt;
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    return Find(lower);
}

void HeaderMap::Reserve(std::size_t extra) {
    if (textCapacity_ - textSize_ >= extra) {
        return;
    }
    // Replaced and erased text is left behind until the buffer must grow; growing copies
    // only the live text, so what is left behind never outweighs the buffer.
    std::size_t live = 0;
    for (const Slot& slot : slots_) {
        live += slot.nameSize + slot.valueSize;
    }
    const std::size_t capacity = std::max({kMinimumText, 2 * (live + extra), textCapacity_});
    auto text = std::make_unique<char[]>(capacity);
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

inline void LowerInPlace(char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(c + ((static_cast<unsigned>(c - 'A') < 26u ? 1u : 0u) << 5));
    }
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
    if (together) {
        CopyBytes(at, name.data(), length);
    } else {
        CopyBytes(at, name.data(), name.size());
        CopyBytes(at + valueOffset, value.data(), value.size());
    }
    if constexpr (kLowerCase) {
        LowerInPlace(at, name.size());
    }
    const std::string_view stored(at, name.size());
    const std::size_t count = slots_.size();
    // The usual case: names in ascending order, each one past the last.
    const bool ascending = count == 0 || (ordered_ && Before(NameAt(count - 1), stored));
    if (!ascending) {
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
    }
    slots_.push_back(Slot{textSize_, name.size(), textSize_ + valueOffset, value.size()});
    textSize_ += length;
    orderValid_ = false;
    if (ascending) {
        if (index_) {
            index_->Insert(count);
        }
        return;
    }
    if (ordered_ && count < kShort) {
        std::size_t place = 0;
        while (place < count && Before(NameAt(place), stored)) {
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

void HeaderMap::Clear() {
    slots_.clear();
    textSize_ = 0;
    ordered_ = true;
    Invalidate();
}

void HeaderMap::BuildOrder() const {
    order_.resize(slots_.size());
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    std::sort(order_.begin(), order_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return NameAt(a) < NameAt(b); });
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
