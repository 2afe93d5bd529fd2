#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fwk {

// Header names to values: one value per name, iterated in plain byte order of the names.
// Names are taken as given; the packet object lower-cases them first. Packets carry a
// handful of headers, so a sorted vector serves; Clear keeps the entries' storage, so that
// reading packet after packet into one object stops allocating once it has warmed up.
class HeaderMap {
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    HeaderMap() = default;
    HeaderMap(const HeaderMap& other);
    HeaderMap& operator=(const HeaderMap& other);
    HeaderMap(HeaderMap&& other) noexcept;
    HeaderMap& operator=(HeaderMap&& other) noexcept;
    ~HeaderMap() = default;

    // The value stored under name, or null.
    [[nodiscard]] const std::string* Find(std::string_view name) const;
    // Stores or replaces the value under name.
    void Set(std::string_view name, std::string_view value);
    // Erases name; false when it was absent.
    bool Erase(std::string_view name);
    void Clear() { size_ = 0; }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] const_iterator begin() const { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const {
        return entries_.begin() + static_cast<std::ptrdiff_t>(size_);
    }

    friend bool operator==(const HeaderMap& a, const HeaderMap& b);

private:
    // First live entry whose name is not less than name.
    [[nodiscard]] std::size_t LowerBound(std::string_view name) const;

    // entries_[0, size_) are live and sorted; entries past size_ are spare storage.
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
};

} // namespace fwk
