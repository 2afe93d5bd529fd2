#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Orders keys by their bytes with ASCII letters folded to lower case, so "Name" and "name"
// are one key. Folding only ASCII keeps the order (which is also the order of the binary
// form) the same whatever the process locale.
struct DataMapKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Byte values under text keys, with a compact binary form: for each entry in key order the
// key, a zero byte, a 16-bit big-endian length and that many value bytes. Values longer
// than 65535 bytes are written as consecutive entries of the same key, which the reader
// joins again. Main thread only.
class DataMap final {
public:
    using Entries = std::map<std::string, std::string, DataMapKeyLess>;

    static constexpr std::size_t kMaxPiece = 65535;

    // Merges the binary form into the map (the map is not cleared first). Returns false on
    // a truncated entry; entries read before it stay. A zero byte where a key would start
    // ends the data.
    bool Parse(std::string_view data);
    // The same; a length below 1 is an empty, successful parse.
    bool Parse(const void* data, int32_t length);

    // Size of the binary form, computed without building it.
    [[nodiscard]] std::size_t GetSize() const;
    [[nodiscard]] std::string Serialise() const;
    // Writes exactly GetSize() bytes to out.
    void SerialiseInto(char* out) const;

    void Clear();

    // The value of the key, or null; valid until the map changes.
    [[nodiscard]] const std::string* Find(std::string_view key) const;
    // Sets the key, keeping the spelling of a key already present. An empty key, or one
    // with a zero byte inside, cannot be read back from the binary form (a zero byte where
    // a key starts ends the data) and is refused.
    bool Set(std::string_view key, std::string_view value);
    void Remove(std::string_view key);

    [[nodiscard]] bool Empty() const { return m_entries.empty(); }
    [[nodiscard]] const Entries& entries() const { return m_entries; }

    // Dotted paths: every component but the last names a key whose value is the binary
    // form of a nested map.
    [[nodiscard]] std::optional<std::string> GetPathValue(std::string_view path) const;
    // Sets the value at the path, creating nested maps on the way; an empty value erases
    // the key, and a nested map left empty is erased from its parent, all the way up.
    void SetPathValue(std::string_view path, std::string_view value);

    // The built-in iterator shared by all users of the map; any change ends it.
    bool First(const std::string*& key, const std::string*& value);
    bool Next(const std::string*& key, const std::string*& value);

private:
    Entries::iterator assign(std::string_view key, std::string_view value);
    void changed() { m_cursorValid = false; }

    Entries m_entries;
    Entries::const_iterator m_cursor;
    bool m_cursorValid = false;
};
