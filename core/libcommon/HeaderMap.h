#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fwk {

// Header names to values: one value per name, iterated in plain byte order of the names.
// Names are taken as given; the packet object lower-cases them first.
//
// Entries stay where they were stored. Names that arrive in ascending order (as every packet
// that our writer sends carries them) are appended, and the entries then are the order
// itself; a name out of order in a short map is moved into place. A long map that received
// names out of order keeps a tree of entry numbers for lookups and builds its order only when
// it is iterated, so storing or finding a name costs O(log n) whatever the peer sends. Clear
// keeps the entries' storage, so that reading packet after packet into one object stops
// allocating once it has warmed up.
class HeaderMap {
public:
    using Entry = std::pair<std::string, std::string>;

    // Walks the entries in byte order of their names.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const { return entries_[order_ ? order_[at_] : at_]; }
        pointer operator->() const { return &**this; }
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
        const_iterator(const Entry* entries, const std::uint32_t* order, std::size_t at)
            : entries_(entries), order_(order), at_(at) {}

        const Entry* entries_ = nullptr;
        const std::uint32_t* order_ = nullptr; // null: the entries are in order
        std::size_t at_ = 0;
    };

    HeaderMap();
    HeaderMap(const HeaderMap& other);
    HeaderMap& operator=(const HeaderMap& other);
    HeaderMap(HeaderMap&& other) noexcept;
    HeaderMap& operator=(HeaderMap&& other) noexcept;
    ~HeaderMap();

    // The value stored under name, or null. Valid until the map changes.
    [[nodiscard]] const std::string* Find(std::string_view name) const;
    // Stores or replaces the value under name. Neither may point into this map.
    void Set(std::string_view name, std::string_view value);
    // Stores or replaces the value under the name that lower-cases the given one (ASCII),
    // without a lower-cased copy in between.
    void SetLowerCased(std::string_view name, std::string_view value);
    // Erases name; false when it was absent.
    bool Erase(std::string_view name);
    // Drops every entry and keeps their storage.
    void Clear();

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;

    friend bool operator==(const HeaderMap& a, const HeaderMap& b);

private:
    class Index;

    // Entry number of name, or size_ when absent.
    [[nodiscard]] std::size_t Locate(std::string_view name) const;
    // Stores value under the name written into the first spare entry.
    void Place(std::string_view value);
    void Invalidate();
    [[nodiscard]] bool Indexed() const;
    void BuildIndex() const;
    void BuildOrder() const;

    // entries_[0, size_) are live; entries past size_ are spare storage.
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
    // Whether entries_[0, size_) are in ascending order of their names.
    bool ordered_ = true;
    // Lookups in a long map whose entries are out of order; built on first need.
    mutable std::unique_ptr<Index> index_;
    // Entry numbers in order of names, for iterating entries that are out of order.
    mutable std::vector<std::uint32_t> order_;
    mutable bool orderValid_ = false;
};

} // namespace fwk
