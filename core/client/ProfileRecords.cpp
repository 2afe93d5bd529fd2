/*
 * Decodes the byte layouts of a profile into plain records and copies group attributes onto a
 * group. SplitSubProfileBody cuts the body into views, ParseContactRecord walks a raw run of
 * entries, and ParseGroupRecord goes through nested DataMaps. The parsers touch no client state
 * and return what they could read, leaving it to the caller to apply it. ApplyGroupAttributes is
 * the one function here that writes to a live object.
 */
#include "core/client/ProfileRecords.h"

#include "core/api/DataMap.h"
#include "core/api/Group.h"
#include "core/client/WireNumbers.h"

#include <algorithm>

namespace vexilon {

namespace {

constexpr std::size_t kMaxPiece = DataMap::kMaxPiece;
// Compared exactly, case included, unlike the other contact keys.
constexpr std::string_view kUserData = "user_data";

// Folds the letters A to Z alone, so the result does not depend on the locale and bytes above 127
// must match exactly.
bool equalsFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

// One raw entry of a run; false when none is complete at pos.
bool readEntry(std::string_view bytes, std::size_t& pos, std::string_view& key,
               std::string_view& value) {
    const std::size_t zero = bytes.find('\0', pos);
    // The zero byte and the two length bytes must all be present, three bytes counted from the
    // zero.
    if (zero == std::string_view::npos || bytes.size() - zero < 3) {
        return false;
    }
    // The bytes go through unsigned char, or a length byte above 127 would be sign-extended. 0x01
    // 0x2C gives 300.
    const std::size_t length = (std::size_t{static_cast<unsigned char>(bytes[zero + 1])} << 8) |
                               static_cast<unsigned char>(bytes[zero + 2]);
    const std::size_t start = zero + 3;
    // Compares with the bytes left instead of adding to start; the check above ensures that start
    // is not past the end.
    if (bytes.size() - start < length) {
        return false;
    }
    key = bytes.substr(pos, zero - pos);
    value = bytes.substr(start, length);
    // Moved only on success, so a failed read leaves the caller at the entry it could not read.
    pos = start + length;
    return true;
}

// Assigns without looking at earlier values, which is what makes the last entry of a key win.
// Unknown keys are ignored.
void applyContactEntry(ContactRecord& record, std::string_view key, std::string_view value) {
    const auto is = [key](std::string_view name) { return equalsFolded(key, name); };
    if (is("Device-Type")) {
        record.deviceType = ReadInt(value);
    } else if (is("Icon-Id")) {
        record.avatarId = ReadInt(value);
    } else if (is("Online-Status")) {
        record.onlineStatus = ReadInt(value);
    } else if (is("rep")) {
        record.reputation = ReadUnsigned64(value);
    } else if (is("Username")) {
        record.username.emplace(value);
    } else if (is("Status")) {
        record.statusMessage.emplace(value);
    } else if (is("state")) {
        record.state.emplace(value);
    } else if (is("Privileges")) {
        record.privileges = ReadInt(value);
    } else if (is("Nickname")) {
        record.nickname.emplace(value);
    } else if (is("contact")) {
        record.contact = ReadInt(value);
    } else if (is("Custom-Nickname")) {
        record.customNickname.emplace(value);
    } else if (is("Blocked")) {
        record.blockFlags = ReadInt(value);
    } else if (is("MESG")) {
        record.requestMessage.emplace(value);
    }
}

} // namespace

// The returned views point into the body and are valid only as long as it is.
std::optional<SubProfileLayout> SplitSubProfileBody(std::string_view body, std::int32_t ivLength,
                                                    std::int32_t keyLength) {
    // The key length is ignored here, since without an IV no enciphered key follows the map.
    if (ivLength == 0) {
        return SubProfileLayout{{}, body, {}};
    }
    if (ivLength < kSubProfileMinIvLength || keyLength < 0) {
        return std::nullopt;
    }
    const auto iv = static_cast<std::size_t>(ivLength);
    const auto key = static_cast<std::size_t>(keyLength);
    // The second test subtracts what the first has proved to fit, so nothing wraps. A body of 100
    // with an IV of 8 and a key of 16 leaves 76 bytes of map starting at offset 8.
    if (iv > body.size() || key > body.size() - iv) {
        return std::nullopt;
    }
    return SubProfileLayout{body.substr(0, iv), body.substr(iv, body.size() - iv - key),
                            body.substr(body.size() - key)};
}

ContactRecord ParseContactRecord(std::string_view bytes) {
    ContactRecord record;
    std::size_t pos = 0;
    std::string_view key;
    std::string_view value;
    // Reads the raw run rather than a DataMap because repeated keys and their order matter for
    // joining pieces.
    while (pos < bytes.size() && readEntry(bytes, pos, key, value)) {
        if (key.substr(0, kUserData.size()) != kUserData) {
            applyContactEntry(record, key, value);
            continue;
        }
        const bool whole = key.size() == kUserData.size();
        // A key such as "user_database" shares the prefix but is neither the bare key nor a path,
        // so it is skipped.
        if (!whole && key[kUserData.size()] != '.') {
            continue;
        }
        UserDataEntry entry{
            whole, std::string(whole ? std::string_view() : key.substr(kUserData.size() + 1)),
            std::string(value)};
        // Long values were written as pieces of one key; join the ones that follow.
        std::size_t piece = value.size();
        // A value of 70000 bytes comes as 65535 and 4465: the full first piece asks for another,
        // the short second one ends the join.
        while (piece != 0 && piece % kMaxPiece == 0) {
            // Reads ahead with its own position, so an entry of another key is left for the outer
            // loop.
            std::size_t next = pos;
            std::string_view nextKey;
            std::string_view nextValue;
            if (!readEntry(bytes, next, nextKey, nextValue) || nextKey != key) {
                break;
            }
            entry.value.append(nextValue);
            piece = nextValue.size();
            pos = next;
        }
        record.userData.push_back(std::move(entry));
    }
    return record;
}

bool IsAcceptablePath(std::string_view path) {
    // Fewer than 32 dots means at most 32 components. The empty path is refused too.
    return !path.empty() && path.size() <= kMaxProfilePathLength &&
           static_cast<std::size_t>(std::count(path.begin(), path.end(), '.')) <
               kMaxProfilePathDepth;
}

GroupRecord ParseGroupRecord(std::string_view bytes) {
    GroupRecord record;
    DataMap map;
    (void)map.Parse(bytes);
    if (const std::string* name = map.Find("name")) {
        record.name = *name;
    }
    if (const std::string* description = map.Find("desc")) {
        record.description = *description;
    }
    if (const std::string* owner = map.Find("owner")) {
        record.ownerId = ReadUnsigned64(*owner);
    }
    if (const std::string* icon = map.Find("icon-id")) {
        record.avatarId = ReadInt(*icon);
    }
    if (const std::string* attributes = map.Find("attributes")) {
        DataMap entries;
        (void)entries.Parse(*attributes);
        // The keys of the attribute entries are not used; type and data both come from the nested
        // map.
        for (const auto& [entryKey, entryValue] : entries.entries()) {
            DataMap attribute;
            (void)attribute.Parse(entryValue);
            GroupAttribute parsed;
            if (const std::string* type = attribute.Find("attribute_type")) {
                parsed.type = ReadInt(*type);
            }
            if (const std::string* data = attribute.Find("data")) {
                parsed.data = *data;
            }
            record.attributes.push_back(std::move(parsed));
        }
    }
    // Walks the same map that held the named fields; a key whose number reads as 0 is not a
    // member.
    for (const auto& [key, value] : map.entries()) {
        const std::int64_t id = ReadInt64(key);
        if (id == 0) {
            continue;
        }
        DataMap member;
        (void)member.Parse(value);
        // A member entry without "capabilities" stays a member, with capabilities 0.
        GroupMemberRecord parsed{id, 0};
        if (const std::string* capabilities = member.Find("capabilities")) {
            parsed.capabilities = ReadInt(*capabilities);
        }
        record.members.push_back(parsed);
    }
    return record;
}

void ApplyGroupAttributes(Q::Group& group, const std::vector<GroupAttribute>& attributes) {
    bool categoriesCleared = false;
    for (const GroupAttribute& attribute : attributes) {
        // Absent data is treated as empty from here on.
        const std::string_view data =
            attribute.data ? std::string_view(*attribute.data) : std::string_view();
        switch (attribute.type) {
        case 1:
            group.attribute1.assign(data);
            break;
        case 3:
            group.attribute3Empty = data.empty();
            break;
        case 5:
            group.attribute5 = ReadInt(data);
            break;
        case 8:
            group.avatarId = ReadInt(data);
            break;
        case 9:
            group.attribute9 = ReadFloat(data);
            break;
        case 10:
            group.attribute10 = ReadFloat(data);
            break;
        case 11:
            // Keeps the low two bits: 6 is stored as 2.
            group.attribute11 = static_cast<unsigned>(ReadInt(data)) & 3U;
            break;
        case 12:
            // Looks at the first character alone: "1" and "yes" are true, while "0", "01" and
            // empty data are false.
            group.attribute12 = !data.empty() && data.front() != '0';
            break;
        case 13: {
            const std::int32_t bits = ReadInt(data);
            group.attribute13Bit0 = (bits & 1) != 0;
            group.attribute13Bit1 = (bits & 2) != 0;
            break;
        }
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
            // Cleared once, at the first category, so that the following ones add up. A list
            // without categories leaves the old ones in place.
            if (!categoriesCleared) {
                group.categories.clear();
                categoriesCleared = true;
            }
            group.categories.push_back(ReadInt(data));
            break;
        case 28:
            group.adminDelegation = ReadInt(data) != 0;
            break;
        default:
            break;
        }
    }
}

} // namespace vexilon
