#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class JSONValue;

// The members of a JSON object. Keys are unique: storing under a key that is already there
// replaces its value and keeps its place. Iteration gives the members in the order in which
// their keys were first stored, which is also the order in which the serializer writes them.
// Small dictionaries are searched in place; larger ones keep a hash index so that an object
// with very many members still reads in linear time.
class JSONDictionary {
public:
    using Entry = std::pair<std::string, JSONValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    JSONDictionary() noexcept;
    ~JSONDictionary();
    JSONDictionary(const JSONDictionary& other);
    JSONDictionary& operator=(const JSONDictionary& other);
    JSONDictionary(JSONDictionary&& other) noexcept;
    JSONDictionary& operator=(JSONDictionary&& other) noexcept;

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }

    // The value stored under the key, or nullptr.
    [[nodiscard]] const JSONValue* find(std::string_view key) const;
    [[nodiscard]] JSONValue* find(std::string_view key);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Stores the value under the key; true when the key was new.
    bool set(std::string key, JSONValue value);

    void reserve(std::size_t count) { entries_.reserve(count); }

    // Replaces the members with the given ones (moved from), stored in turn as set() would
    // store them: a repeated key keeps its first place and takes its last value.
    void assign(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last);

    // The same keys with equal values; the order of the members does not matter.
    friend bool operator==(const JSONDictionary& a, const JSONDictionary& b);

private:
    // The scanner appends members straight to the entries and then calls settleAppended().
    friend class JSONScanner;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    [[nodiscard]] std::size_t indexOf(std::string_view key) const;
    void rebuildIndex();
    // Makes appended entries follow the rules of set(): repeated keys merge, large
    // dictionaries get their index.
    void settleAppended();
    void insertIntoIndex(std::size_t entry);

    std::vector<Entry> entries_;
    // Slots of entry numbers plus one (0 is free); present only past the linear-search size.
    std::unique_ptr<std::vector<std::size_t>> index_;
};

} // namespace json
