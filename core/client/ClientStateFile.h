#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The binary form of the client state file "VexilonClient.dat": a format byte, the session
// block, the contact records, the group blocks, the miscellaneous block and the waiting
// contact requests. Blocks and records carry the binary form of DataMap entries; this class
// frames them and does not look inside. Counts and ids are in the machine's own byte order,
// as the file has always been written; lists end in eight 0xFF bytes.
namespace clientstate {

inline constexpr std::uint8_t kFormat = 2;
inline constexpr const char* kFileName = "VexilonClient.dat";
inline constexpr const char* kTemporarySuffix = ".tmp";
// A snapshot larger than this is no snapshot of ours: refused before anything is read.
inline constexpr std::size_t kMaxFileSize = std::size_t{256} << 20;

// One contact: its id and its DataMap entries.
struct ContactRecord {
    std::uint64_t id = 0;
    std::string entries;

    friend bool operator==(const ContactRecord&, const ContactRecord&) = default;
};

// One group: its id and the binary form of its DataMap.
struct GroupBlock {
    std::uint64_t id = 0;
    std::string map;

    friend bool operator==(const GroupBlock&, const GroupBlock&) = default;
};

// One waiting contact request: the binary form of a DataMap holding "message", and the
// asking contact's record.
struct RequestRecord {
    std::string map;
    ContactRecord contact;

    friend bool operator==(const RequestRecord&, const RequestRecord&) = default;
};

struct ClientState {
    std::string session;
    std::vector<ContactRecord> contacts;
    std::vector<GroupBlock> groups;
    std::string misc;
    std::vector<RequestRecord> requests;

    friend bool operator==(const ClientState&, const ClientState&) = default;
};

// The file's bytes. Records whose id is the end marker's (all bits set) cannot be told from
// it when read back and are left out.
[[nodiscard]] std::string Encode(const ClientState& state);

// The state, or nothing when the bytes are not a whole snapshot: empty, another format
// byte, a length that is negative or runs past the end, or a record cut short. A list may
// end at the end of the file in place of its marker. Nothing is reserved before its length
// has been checked against the bytes that remain.
[[nodiscard]] std::optional<ClientState> Decode(std::string_view bytes);

// Writes the bytes to the path, readable and writable by the owner only (also when the file
// was there before with wider permissions). False when the file cannot be written whole.
[[nodiscard]] bool WriteFile(const std::string& path, std::string_view bytes);

// Moves the file to path + ".tmp" (replacing an old one), reads it and removes the
// temporary copy, so that a snapshot is read at most once and its bytes do not stay behind.
// Nothing when the file is missing or cannot be read, or is larger than kMaxFileSize.
[[nodiscard]] std::optional<std::string> TakeFile(const std::string& path);

} // namespace clientstate
