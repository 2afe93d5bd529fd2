#include "core/libcommon/HeaderMap.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <utility>

namespace fwk {
namespace {

// Up to this many entries a plain scan beats any index, and moving a name into place
// costs no more than the scan.
constexpr std::size_t kShort = 16;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& stored, std::string_view name) {
    return stored.size() == name.size() &&
           (name.empty() || std::memcmp(stored.data(), name.data(), name.size()) == 0);
}

} // namespace

// Entry numbers ordered by their names; finds a name in O(log n) without copying it.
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
        [[nodiscard]] std::string_view Name(std::uint32_t number) const {
            return map->entries_[number].first;
        }
        bool operator()(std::uint32_t a, std::uint32_t b) const { return Name(a) < Name(b); }
        bool operator()(std::uint32_t a, std::string_view b) const { return Name(a) < b; }
        bool operator()(std::string_view a, std::uint32_t b) const { return a < Name(b); }
    };

    std::set<std::uint32_t, Less> numbers_;
};

HeaderMap::HeaderMap() = default;

HeaderMap::~HeaderMap() = default;

HeaderMap::HeaderMap(const HeaderMap& other)
    : entries_(other.entries_.begin(),
               other.entries_.begin() + static_cast<std::ptrdiff_t>(other.size_)),
      size_(other.size_), ordered_(other.ordered_) {}

HeaderMap& HeaderMap::operator=(const HeaderMap& other) {
    if (this != &other) {
        entries_.assign(other.entries_.begin(),
                        other.entries_.begin() + static_cast<std::ptrdiff_t>(other.size_));
        size_ = other.size_;
        ordered_ = other.ordered_;
        Invalidate();
    }
    return *this;
}

// The index refers to the map it was built for; a moved map builds its own when needed.
HeaderMap::HeaderMap(HeaderMap&& other) noexcept
    : entries_(std::move(other.entries_)), size_(std::exchange(other.size_, 0)),
      ordered_(std::exchange(other.ordered_, true)) {
    other.Invalidate();
}

HeaderMap& HeaderMap::operator=(HeaderMap&& other) noexcept {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        size_ = std::exchange(other.size_, 0);
        ordered_ = std::exchange(other.ordered_, true);
        other.entries_.clear();
        other.Invalidate();
        Invalidate();
    }
    return *this;
}

void HeaderMap::Invalidate() {
    index_.reset();
    orderValid_ = false;
}

bool HeaderMap::Indexed() const {
    return !ordered_ && size_ > kShort;
}

void HeaderMap::BuildIndex() const {
    index_ = std::make_unique<Index>(*this);
    for (std::size_t n = 0; n < size_; ++n) {
        index_->Insert(n);
    }
}

std::size_t HeaderMap::Locate(std::string_view name) const {
    if (size_ <= kShort) {
        for (std::size_t n = 0; n < size_; ++n) {
            if (SameName(entries_[n].first, name)) {
                return n;
            }
        }
        return size_;
    }
    if (ordered_) {
        const auto first = entries_.begin();
        const auto last = first + static_cast<std::ptrdiff_t>(size_);
        const auto found = std::lower_bound(
            first, last, name, [](const Entry& e, std::string_view n) { return e.first < n; });
        return found != last && found->first == name ? static_cast<std::size_t>(found - first)
                                                     : size_;
    }
    if (!index_) {
        BuildIndex();
    }
    return index_->Find(name, size_);
}

const std::string* HeaderMap::Find(std::string_view name) const {
    const std::size_t at = Locate(name);
    return at < size_ ? &entries_[at].second : nullptr;
}

void HeaderMap::Set(std::string_view name, std::string_view value) {
    if (size_ == entries_.size()) {
        entries_.emplace_back();
    }
    entries_[size_].first.assign(name);
    Place(value);
}

void HeaderMap::SetLowerCased(std::string_view name, std::string_view value) {
    if (size_ == entries_.size()) {
        entries_.emplace_back();
    }
    std::string& slot = entries_[size_].first;
    slot.resize(name.size());
    std::transform(name.begin(), name.end(), slot.begin(), Lower);
    Place(value);
}

// The name waits in the first spare entry; it either replaces a value or becomes an entry.
void HeaderMap::Place(std::string_view value) {
    Entry& slot = entries_[size_];
    const std::string_view name = slot.first;
    // The usual case: names in ascending order, each one past the last.
    const bool ascending =
        size_ == 0 || (ordered_ && std::string_view(entries_[size_ - 1].first) < name);
    if (!ascending) {
        const std::size_t at = Locate(name);
        if (at < size_) {
            entries_[at].second.assign(value);
            return;
        }
    }
    slot.second.assign(value);
    const std::size_t appended = size_++;
    orderValid_ = false;
    if (ascending) {
        if (index_) {
            index_->Insert(appended);
        }
        return;
    }
    if (ordered_ && size_ <= kShort) {
        const auto first = entries_.begin();
        const auto last = first + static_cast<std::ptrdiff_t>(appended);
        const auto at = std::lower_bound(
            first, last, name, [](const Entry& e, std::string_view n) { return e.first < n; });
        // Strings swap as they rotate, so nothing is copied.
        std::rotate(at, last, last + 1);
        return;
    }
    ordered_ = false;
    if (index_) {
        index_->Insert(appended);
    } else if (Indexed()) {
        BuildIndex();
    }
}

bool HeaderMap::Erase(std::string_view name) {
    const std::size_t at = Locate(name);
    if (at >= size_) {
        return false;
    }
    const auto first = entries_.begin();
    std::rotate(first + static_cast<std::ptrdiff_t>(at),
                first + static_cast<std::ptrdiff_t>(at + 1),
                first + static_cast<std::ptrdiff_t>(size_));
    --size_;
    // Entry numbers past the erased one have moved.
    Invalidate();
    return true;
}

void HeaderMap::Clear() {
    size_ = 0;
    ordered_ = true;
    index_.reset();
    orderValid_ = false;
}

void HeaderMap::BuildOrder() const {
    order_.resize(size_);
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return entries_[a].first < entries_[b].first;
    });
    orderValid_ = true;
}

HeaderMap::const_iterator HeaderMap::begin() const {
    if (ordered_) {
        return const_iterator(entries_.data(), nullptr, 0);
    }
    if (!orderValid_) {
        BuildOrder();
    }
    return const_iterator(entries_.data(), order_.data(), 0);
}

HeaderMap::const_iterator HeaderMap::end() const {
    return const_iterator(entries_.data(), nullptr, size_);
}

bool operator==(const HeaderMap& a, const HeaderMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace fwk
