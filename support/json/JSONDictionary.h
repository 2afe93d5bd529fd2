#pragma once

#include "support/json/JSONString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace json {

class JSONValue;
struct JSONDictionaryEntry;

// The members of a JSON object. Keys are unique: storing under a key that is already there
// replaces its value and keeps its place. Iteration gives the members in the order in which
// their keys were first stored, which is also the order in which the serializer writes them.
// Small dictionaries are searched in place; larger ones keep a hash index so that an object
// with very many members still reads in linear time.
//
// The members lie side by side in one heap block, after a small header with the room and the
// index; the dictionary itself is a pointer, a count and the tag it shares with JSONValue.
// JSONValue.h defines the members' type and must be included to use them.
class JSONDictionary {
public:
    using Entry = JSONDictionaryEntry;
    using const_iterator = const Entry*;

    JSONDictionary() noexcept = default;
    ~JSONDictionary();
    JSONDictionary(const JSONDictionary& other);
    JSONDictionary& operator=(const JSONDictionary& other);
    JSONDictionary(JSONDictionary&& other) noexcept;
    JSONDictionary& operator=(JSONDictionary&& other) noexcept;

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const_iterator begin() const noexcept;
    [[nodiscard]] const_iterator end() const noexcept;

    // The value stored under the key, or nullptr.
    [[nodiscard]] const JSONValue* find(std::string_view key) const;
    [[nodiscard]] JSONValue* find(std::string_view key);
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Stores the value under the key; true when the key was new.
    bool set(std::string_view key, JSONValue value);

    void reserve(std::size_t count);

    // The same keys with equal values; the order of the members does not matter.
    friend bool operator==(const JSONDictionary& a, const JSONDictionary& b);

private:
    // The scanner collects members on a stack of its own and hands them over at once.
    friend class JSONScanner;

    struct Header;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    [[nodiscard]] Header* header() const noexcept;
    [[nodiscard]] std::size_t capacity() const noexcept;
    [[nodiscard]] std::size_t indexOf(std::string_view key) const;
    // Room for `count` members, moving those there are.
    void reallocate(std::size_t count);
    void rebuildIndex();
    void insertIntoIndex(std::size_t entry);
    void destroy() noexcept;
    // Takes the members [first, first + count) by their bytes (their owner forgets them) and
    // makes them follow the rules of set(): repeated keys merge, large dictionaries get their
    // index. The dictionary must be empty.
    // `distinct` tells that the keys are known to differ.
    void adopt(Entry* first, std::size_t count, bool distinct);

    Entry* entries_ = nullptr;
    std::uint32_t size_ = 0;
    [[maybe_unused]] std::uint8_t spare_[3] = {};
    [[maybe_unused]] std::uint8_t tag_ = detail::kDictionaryTag;
};

static_assert(sizeof(JSONDictionary) == detail::kSlotSize);

} // namespace json
