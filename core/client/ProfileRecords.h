#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Q {
class Group;
} // namespace Q

namespace vexilon {

// The binary parts of a "SUB PROFILE": where the profile map and the reconnect key lie in
// the body, and the contact and group records inside the map. Plain functions of bytes,
// tested without a client; the profile synchronisation applies what they read.

// With "IV" 0 the whole body is the map (and "RK" is the key's text); with "IV" n the body
// is n bytes of IV, the map, and "RK" bytes of enciphered key.
struct SubProfileLayout {
    std::string_view iv;
    std::string_view map;
    std::string_view encipheredKey;
};

// The cipher takes an 8-byte IV from the front of the prefix.
inline constexpr std::int32_t kSubProfileMinIvLength = 8;

// Empty (refused) when the IV length is neither 0 nor at least 8, when the key length is
// negative, or when IV and key together run past the body.
[[nodiscard]] std::optional<SubProfileLayout>
SplitSubProfileBody(std::string_view body, std::int32_t ivLength, std::int32_t keyLength);

// One "user_data" entry of a contact record: the whole serialized map, or one value at the
// dotted path that followed "user_data.".
struct UserDataEntry {
    bool whole = false;
    std::string path;
    std::string value;
};

// What a contact record held; absent keys stay empty. Later entries of one key win.
struct ContactRecord {
    std::optional<std::int32_t> deviceType;
    std::optional<std::int32_t> avatarId;
    std::optional<std::int32_t> onlineStatus;
    std::optional<std::uint64_t> reputation;
    std::optional<std::string> username;
    std::optional<std::string> statusMessage;
    std::optional<std::string> state;
    std::optional<std::int32_t> privileges;
    std::optional<std::string> nickname;
    std::optional<std::int32_t> contact;
    std::optional<std::string> customNickname;
    std::optional<std::int32_t> blockFlags;
    // "MESG" of a contact request.
    std::optional<std::string> requestMessage;
    std::vector<UserDataEntry> userData;
};

// Reads a run of DataMap entries (key, zero byte, 16-bit big-endian length, value) up to the
// end of the bytes. Keys match without regard to case, except the prefix "user_data", which
// matches exactly. A "user_data" value of a whole multiple of 65535 bytes continues in the
// directly following entries of exactly the same key. An entry that would run past the end
// ends the record; what came before it stays.
[[nodiscard]] ContactRecord ParseContactRecord(std::string_view bytes);

// Dotted paths deeper or longer than this are refused: the path setter recurses once per
// component.
inline constexpr std::size_t kMaxProfilePathLength = 1024;
inline constexpr std::size_t kMaxProfilePathDepth = 32;
[[nodiscard]] bool IsAcceptablePath(std::string_view path);

struct GroupAttribute {
    std::int32_t type = 0;
    // Absent when the attribute entry has no "data".
    std::optional<std::string> data;
};

struct GroupMemberRecord {
    std::int64_t id = 0;
    std::int32_t capabilities = 0;
};

// What a group record held: a DataMap of "name", "desc", "owner", "icon-id", "attributes"
// and one entry per member under its decimal id. Attributes and members come in map order.
struct GroupRecord {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::uint64_t ownerId = 0;
    std::optional<std::int32_t> avatarId;
    std::vector<GroupAttribute> attributes;
    std::vector<GroupMemberRecord> members;
};

// A damaged map yields what could be read before the damage.
[[nodiscard]] GroupRecord ParseGroupRecord(std::string_view bytes);

// Applies the attributes to the group's fields (types 1, 3, 5, 8, 9, 10, 11, 12, 13, 20-24
// and 28; others are ignored). The first category attribute empties the category list.
// Notifies nothing.
void ApplyGroupAttributes(Q::Group& group, const std::vector<GroupAttribute>& attributes);

} // namespace vexilon
