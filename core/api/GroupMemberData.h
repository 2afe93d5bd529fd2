#pragma once

#include <cstdint>

namespace Q {

// Capabilities of a group member, also the codes of the administrative actions that set
// them (kick is an action only).
inline constexpr std::uint32_t kCapabilityMember = 0;
inline constexpr std::uint32_t kCapabilityAdmin = 1;
inline constexpr std::uint32_t kCapabilityModerator = 2;
inline constexpr std::uint32_t kCapabilityBanned = 4;
inline constexpr std::uint32_t kCapabilitySilenced = 8;
inline constexpr std::uint32_t kActionKick = 16;
inline constexpr std::uint32_t kCapabilityOwner = 33;

struct GroupMemberData {
    std::uint32_t capability = kCapabilityMember;
};

} // namespace Q
