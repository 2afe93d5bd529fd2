#pragma once

#include "core/libcommon/VexilonObject.h"

#include <sys/time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexilon {

// The payloads and header values that the inbound handlers read or make: the
// administrative and group-traffic messages posted into a group's conversation, the code of
// a "RESPONSE", and the server time of a "MESG". Plain functions of bytes, so that the wire
// formats are tested without a client.

inline constexpr const char* kAdminMessageType = "quorvane/x-admin";
inline constexpr const char* kGroupTrafficMessageType = "quorvane/x-group";
inline constexpr const char* kGroupMissedMessageType = "quorvane/x-gmissed";

// "quorvane/x-admin": the action (32-bit little-endian), the target's id (64-bit
// little-endian), then the target's display name without terminator.
struct AdminPayload {
    std::int32_t action = 0;
    std::int64_t targetId = 0;
    std::string displayName;
};

inline constexpr std::size_t kAdminPayloadHeaderSize = 12;

[[nodiscard]] std::string EncodeAdminPayload(std::int32_t action, std::int64_t targetId,
                                             std::string_view displayName);
// Empty when the payload is shorter than its fixed part.
[[nodiscard]] std::optional<AdminPayload> DecodeAdminPayload(std::string_view payload);

// "quorvane/x-group": one 32-bit little-endian value.
enum class GroupTraffic : std::int32_t {
    Joined = 0,
    Left = 1,
    JoinedBanned = 2,
};

[[nodiscard]] std::string EncodeGroupTrafficPayload(GroupTraffic traffic);
// Empty unless the payload is exactly four bytes.
[[nodiscard]] std::optional<std::int32_t> DecodeGroupTrafficPayload(std::string_view payload);

// A "RESPONSE" as the request queues are offered it.
struct ResponseFields {
    std::uint64_t mesgId = 0;
    std::int64_t code = 0;
    // The body for "Type" 1, the "timestamp" header for code 4; none otherwise.
    std::optional<std::string> text;
};

// "Type" 1: the body is a text and the code 0. Otherwise the body is the code: 8 bytes as a
// big-endian signed 64-bit value, or 4 bytes as a big-endian unsigned 32-bit value; any
// other length gives code 0 and no text.
[[nodiscard]] ResponseFields DecodeResponse(const fwk::VexilonObject& packet);

// A "Timestamp" header read as "%ld.%d" (seconds, microseconds); empty when either part is
// missing. Microseconds outside 0..999999 are carried into the seconds.
[[nodiscard]] std::optional<timeval> ParseServerTimestamp(std::string_view text);

// The local time of a server time: server time minus the server's clock lead.
[[nodiscard]] timeval SubtractTime(timeval time, std::int64_t deltaSeconds,
                                   std::int32_t deltaMicroseconds);

} // namespace vexilon
