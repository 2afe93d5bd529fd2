/*
 * Keeps byte values under case-insensitive keys and converts them to and from a flat binary form.
 * Parse and Set both store through assign, while size, serialised bytes and iteration all follow
 * the map's key order. Path access treats a value as another map in the same binary form and
 * recurses one component at a time. The single iteration cursor is guarded by a flag that storing,
 * clearing, removing an entry and parsing nonempty data all reset, so Next stops after such a
 * change.
 */
#include "core/api/DataMap.h"

#include <cstring>

namespace {

constexpr unsigned char foldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// An empty value still takes one piece, or its key would vanish from the binary form. Otherwise
// the division rounds up: 65535 bytes make 1 piece, 65536 make 2. SerialiseInto must split the
// same way, because its output buffer is sized from this count.
std::size_t pieceCount(std::size_t valueLength) {
    return valueLength == 0 ? 1 : (valueLength + DataMap::kMaxPiece - 1) / DataMap::kMaxPiece;
}

} // namespace

// Bytes compare as unsigned after folding, so those from 0x80 up sort after ASCII, and '_' (0x5F)
// sorts before 'A', which counts as 0x61. When the common part matches, the shorter key comes
// first: "ab" before "ABC".
bool DataMapKeyLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t n = 0; n < common; ++n) {
        const unsigned char x = foldCase(static_cast<unsigned char>(a[n]));
        const unsigned char y = foldCase(static_cast<unsigned char>(b[n]));
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

bool DataMap::Parse(const void* data, int32_t length) {
    // Tested before the pointer, so null with length 0 succeeds. It also keeps a negative length
    // from turning into a huge size_t below.
    if (length < 1) {
        return true;
    }
    if (data == nullptr) {
        return false;
    }
    return Parse(std::string_view(static_cast<const char*>(data), std::size_t(length)));
}

bool DataMap::Parse(std::string_view data) {
    if (data.empty()) {
        return true;
    }
    changed();
    const char* at = data.data();
    const char* const end = at + data.size();
    // Remembers the last entry written by this call only, so a key repeated in a later Parse
    // replaces the value instead of extending it. Insertions into a std::map leave this iterator
    // valid.
    Entries::iterator previous = m_entries.end();
    std::string_view previousKey;
    for (;;) {
        if (*at == '\0') {
            return true;
        }
        const auto* zero = static_cast<const char*>(std::memchr(at, 0, std::size_t(end - at)));
        if (zero == nullptr) {
            return false;
        }
        const std::string_view key(at, std::size_t(zero - at));
        const char* lengthBytes = zero + 1;
        // Both length bytes must be there. The check measures the distance left rather than moving
        // a pointer past the end.
        if (end - lengthBytes < 2) {
            return false;
        }
        // High byte first: 0x01 0x2C is 300. The casts keep bytes above 0x7F from being
        // sign-extended.
        const std::size_t length = (std::size_t(static_cast<unsigned char>(lengthBytes[0])) << 8) |
                                   static_cast<unsigned char>(lengthBytes[1]);
        const char* valueBytes = lengthBytes + 2;
        if (std::size_t(end - valueBytes) < length) {
            return false;
        }
        const std::string_view value(valueBytes, length);
        // Only a byte-equal neighbour continues a split value; a key that differs in case
        // replaces the value like any later repetition.
        if (previous != m_entries.end() && previousKey == key) {
            previous->second.append(value);
        } else {
            previous = assign(key, value);
            previousKey = key;
        }
        at = valueBytes + length;
        if (at == end) {
            return true;
        }
    }
}

std::size_t DataMap::GetSize() const {
    std::size_t size = 0;
    for (const auto& [key, value] : m_entries) {
        // Each piece repeats the key plus 3 bytes, the zero and the length. Key "ab" with 65536
        // value bytes takes 2 * (2 + 3) + 65536 = 65546.
        size += pieceCount(value.size()) * (key.size() + 3) + value.size();
    }
    return size;
}

std::string DataMap::Serialise() const {
    std::string out(GetSize(), '\0');
    SerialiseInto(out.data());
    return out;
}

void DataMap::SerialiseInto(char* out) const {
    for (const auto& [key, value] : m_entries) {
        std::size_t offset = 0;
        // A 65536-byte value goes out as a piece of 65535 (length FF FF) and one of 1 (length 00
        // 01); Parse joins them because both carry the same key bytes.
        do {
            const std::size_t piece =
                value.size() - offset < kMaxPiece ? value.size() - offset : kMaxPiece;
            std::memcpy(out, key.data(), key.size());
            out += key.size();
            *out++ = '\0';
            *out++ = static_cast<char>(piece >> 8);
            *out++ = static_cast<char>(piece & 0xff);
            if (piece != 0) {
                std::memcpy(out, value.data() + offset, piece);
            }
            out += piece;
            offset += piece;
        } while (offset < value.size());
    }
}

void DataMap::Clear() {
    m_entries.clear();
    changed();
}

const std::string* DataMap::Find(std::string_view key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool DataMap::Set(std::string_view key, std::string_view value) {
    if (key.empty() || key.find('\0') != std::string_view::npos) {
        return false;
    }
    assign(key, value);
    return true;
}

DataMap::Entries::iterator DataMap::assign(std::string_view key, std::string_view value) {
    changed();
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        return m_entries.emplace(std::string(key), std::string(value)).first;
    }
    it->second.assign(value);
    return it;
}

void DataMap::Remove(std::string_view key) {
    const auto it = m_entries.find(key);
    // Removing an absent key changes nothing, so an iteration in progress can go on.
    if (it != m_entries.end()) {
        m_entries.erase(it);
        changed();
    }
}

std::optional<std::string> DataMap::GetPathValue(std::string_view path) const {
    const std::size_t dot = path.find('.');
    if (dot == std::string_view::npos) {
        const std::string* value = Find(path);
        return value == nullptr ? std::nullopt : std::optional<std::string>(*value);
    }
    // For "a.b.c" this looks up "a", reads its bytes as a map and asks that map for "b.c".
    const std::string* nestedForm = Find(path.substr(0, dot));
    if (nestedForm == nullptr) {
        return std::nullopt;
    }
    // What can be read of a damaged nested map is what the path sees.
    DataMap nested;
    (void)nested.Parse(*nestedForm);
    // The nested map ends with this call, which is why the result is a copy and not a pointer like
    // the one from Find.
    return nested.GetPathValue(path.substr(dot + 1));
}

void DataMap::SetPathValue(std::string_view path, std::string_view value) {
    const std::size_t dot = path.find('.');
    if (dot == std::string_view::npos) {
        if (value.empty()) {
            Remove(path);
        } else {
            Set(path, value);
        }
        return;
    }
    const std::string_view first = path.substr(0, dot);
    DataMap nested;
    if (const std::string* nestedForm = Find(first)) {
        (void)nested.Parse(*nestedForm);
    }
    nested.SetPathValue(path.substr(dot + 1), value);
    // An entry takes at least 3 bytes besides its key, so size 0 means that none are left. Erasing
    // "a.b" when "b" is the only key inside "a" therefore removes "a" too.
    if (nested.GetSize() != 0) {
        Set(first, nested.Serialise());
    } else {
        Remove(first);
    }
}

bool DataMap::First(const std::string*& key, const std::string*& value) {
    m_cursor = m_entries.begin();
    // Set even for an empty map; Next then stops on its end test.
    m_cursorValid = true;
    if (m_cursor == m_entries.end()) {
        return false;
    }
    key = &m_cursor->first;
    value = &m_cursor->second;
    return true;
}

bool DataMap::Next(const std::string*& key, const std::string*& value) {
    // The cursor stays at the end once it gets there, so further calls return false instead of
    // stepping beyond it.
    if (!m_cursorValid || m_cursor == m_entries.end()) {
        return false;
    }
    ++m_cursor;
    if (m_cursor == m_entries.end()) {
        return false;
    }
    key = &m_cursor->first;
    value = &m_cursor->second;
    return true;
}
