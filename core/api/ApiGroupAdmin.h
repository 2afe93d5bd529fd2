#pragma once

#include <cstdint>

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace api {

// The argument of "Service/<handle>/AdminContact": the protocol client sends the server's
// group administration command for it.
struct AdminContactRequest {
    Q::Contact* target = nullptr;
    Q::Group* group = nullptr;
    // A capability to give (0, 1, 2, 4, 8) or the kick action (16).
    std::int32_t action = 0;
};

// Whether a member of capability mine may take the action on a member of capability
// target. Admins and the owner may act on anyone but the owner; an admin who is not the
// owner may make admins only where the group (when one is given) delegates that. Moderators
// may act only on members who are neither admins nor moderators, and may not appoint either.
// Then: Admin and Mod on members, admins and moderators; Ban on members, banned and silenced
// members; Silence and Kick on members and silenced members.
[[nodiscard]] bool VX_CanPerformAdminAction(std::uint32_t mine, std::uint32_t target,
                                            std::uint32_t action, const Q::Group* group);

// Whether the user may moderate the group (contact null) or the member. Users with the
// privilege bits 0x1000 or 0x200000 of "my_profile/privileges" always may.
[[nodiscard]] bool VX_CanModerate(const Q::Group* group, const Q::Contact* contact);

// VX_CanPerformAdminAction with the user's and the contact's capabilities in the group,
// without the group's delegation rule; false for a null group.
[[nodiscard]] bool VX_CanAdminContact(const Q::Contact* contact, const Q::Group* group,
                                      std::uint32_t action);

// Asks the server to take the action on the member. An action equal to the member's
// capability undoes it (back to member), except that banning a banned member kicks it.
// False only without a contact or group.
bool VX_AdminContact(Q::Contact* contact, Q::Group* group, std::uint32_t action);

} // namespace api
