#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace fwk {

// Header names to values: one value per name, iterated in plain byte order of the names.
// Names are stored as given by Set, or lower-cased on the way in by SetLowerCased.
//
// The text of every name and value lives in one buffer that the map reuses packet after
// packet; an entry is a slot of offsets into it, so storing a header copies its bytes once
// and allocates nothing once the map has warmed up. Names that arrive in ascending order (as
// every packet that our writer sends carries them) are appended, and the slots then are the
// order itself; a name out of order in a short map is moved into place. A long map that
// received names out of order keeps a tree of slot numbers for lookups and builds its order
// only when it is iterated, so storing or finding a name costs O(log n) whatever a peer sends.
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

    // The value stored under name, or none. Valid until the map changes.
    [[nodiscard]] std::optional<std::string_view> Find(std::string_view name) const;
    // The value stored under the lower-cased (ASCII) form of name, or none.
    [[nodiscard]] std::optional<std::string_view> FindLowerCased(std::string_view name) const;
    // Stores or replaces the value under name. Neither may point into this map.
    void Set(std::string_view name, std::string_view value);
    // The same under the lower-cased (ASCII) form of name, without a copy in between.
    void SetLowerCased(std::string_view name, std::string_view value);
    // Erases name; false when it was absent.
    bool Erase(std::string_view name);
    // Drops every entry and keeps the storage.
    void Clear();

    [[nodiscard]] std::size_t size() const { return slots_.size(); }
    [[nodiscard]] bool empty() const { return slots_.empty(); }
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;

    friend bool operator==(const HeaderMap& a, const HeaderMap& b);

private:
    class Index;

    // Where a name and its value are in the text buffer.
    struct Slot {
        std::size_t name = 0;
        std::size_t nameSize = 0;
        std::size_t value = 0;
        std::size_t valueSize = 0;
    };

    [[nodiscard]] std::string_view NameAt(std::size_t n) const {
        return {text_.get() + slots_[n].name, slots_[n].nameSize};
    }
    [[nodiscard]] std::string_view ValueAt(std::size_t n) const {
        return {text_.get() + slots_[n].value, slots_[n].valueSize};
    }
    [[nodiscard]] Entry EntryAt(std::size_t n) const { return {NameAt(n), ValueAt(n)}; }

    // Slot number of name, or size() when absent.
    [[nodiscard]] std::size_t Locate(std::string_view name) const;
    template <bool kLowerCase>
    void Store(std::string_view name, std::string_view value);
    // Room for extra bytes of text at the end; compacts the text when it has to grow.
    void Reserve(std::size_t extra);
    void Invalidate();
    void BuildIndex() const;
    void BuildOrder() const;

    std::vector<Slot> slots_;
    std::unique_ptr<char[]> text_;
    std::size_t textSize_ = 0;
    std::size_t textCapacity_ = 0;
    // Whether the slots are in ascending order of their names.
    bool ordered_ = true;
    // Lookups in a long map whose slots are out of order; built on first need.
    mutable std::unique_ptr<Index> index_;
    // Slot numbers in order of names, for iterating slots that are out of order.
    mutable std::vector<std::uint32_t> order_;
    mutable bool orderValid_ = false;
};

} // namespace fwk
