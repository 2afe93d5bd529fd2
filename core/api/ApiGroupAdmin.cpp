/*
 * Decides who may administer whom in a group and passes a chosen action on as a command.
 * Capabilities come from the group's member list and are compared as bits or as whole values; the
 * owner's is 33, which contains the admin bit, so admin tests let the owner through too. Checking
 * and acting are separate steps: VX_AdminContact does not ask the permission functions.
 */
#include "core/api/ApiGroupAdmin.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"

namespace api {

namespace {

constexpr std::uint32_t kAdminBit = 0x1;
constexpr std::uint32_t kModeratorBit = 0x2;
// Site-wide staff privileges that moderate every group.
constexpr int kStaffPrivileges = 0x1000 | 0x200000;

// A null contact counts as a plain member, because the result starts from that value.
std::uint32_t capabilityIn(const Q::Group* group, const Q::Contact* contact) {
    std::uint32_t capability = Q::kCapabilityMember;
    if (contact != nullptr) {
        VX_GetGroupMemberCapability(group, contact, &capability);
    }
    return capability;
}

} // namespace

bool VX_CanPerformAdminAction(std::uint32_t mine, std::uint32_t target, std::uint32_t action,
                              const Q::Group* group) {
    if ((mine & kAdminBit) != 0) {
        if (target == Q::kCapabilityOwner) {
            return false;
        }
        // A null group skips the delegation rule, which is how VX_CanAdminContact asks.
        if (mine != Q::kCapabilityOwner && action == Q::kCapabilityAdmin && group != nullptr &&
            !group->adminDelegation) {
            return false;
        }
    } else if ((mine & kModeratorBit) == 0 || target == Q::kCapabilityAdmin ||
               target == Q::kCapabilityModerator || action == Q::kCapabilityAdmin ||
               action == Q::kCapabilityModerator) {
        return false;
    }
    // Targets are compared as whole values. The owner is in no list, so a moderator is refused for
    // the owner here, not by the test above.
    switch (action) {
    case Q::kCapabilityAdmin:
    case Q::kCapabilityModerator:
        return target == Q::kCapabilityMember || target == Q::kCapabilityAdmin ||
               target == Q::kCapabilityModerator;
    case Q::kCapabilityBanned:
        return target == Q::kCapabilityMember || target == Q::kCapabilityBanned ||
               target == Q::kCapabilitySilenced;
    case Q::kCapabilitySilenced:
    case Q::kActionKick:
        return target == Q::kCapabilityMember || target == Q::kCapabilitySilenced;
    default:
        return false;
    }
}

bool VX_CanModerate(const Q::Group* group, const Q::Contact* contact) {
    // Comes before the null check, so staff pass even without a group.
    if ((VX_GetVariableInt("my_profile/privileges") & kStaffPrivileges) != 0) {
        return true;
    }
    if (group == nullptr) {
        return false;
    }
    const Q::Contact* const me = MyContactOf(group->service());
    if (me == nullptr) {
        return false;
    }
    const std::uint32_t mine = capabilityIn(group, me);
    if (contact == nullptr) {
        return (mine & (kAdminBit | kModeratorBit)) != 0;
    }
    std::uint32_t theirs = Q::kCapabilityMember;
    if (!VX_GetGroupMemberCapability(group, contact, &theirs)) {
        return false;
    }
    if ((mine & kAdminBit) == 0) {
        return (mine & kModeratorBit) != 0 && (theirs & (kAdminBit | kModeratorBit)) == 0;
    }
    // Both owner bits must be set: an admin's 1 gives 1 & 33 = 1 and goes on, the owner's 33 stops
    // here.
    if ((theirs & Q::kCapabilityOwner) == Q::kCapabilityOwner) {
        return false;
    }
    // Only admin against admin is left to delegation: with mine 1 and theirs 1 the group decides.
    if ((theirs & kAdminBit) == 0 || mine == Q::kCapabilityOwner) {
        return true;
    }
    return group->adminDelegation;
}

bool VX_CanAdminContact(const Q::Contact* contact, const Q::Group* group, std::uint32_t action) {
    if (group == nullptr || contact == nullptr) {
        return false;
    }
    const std::uint32_t mine = capabilityIn(group, MyContactOf(contact->service()));
    const std::uint32_t theirs = capabilityIn(group, contact);
    return VX_CanPerformAdminAction(mine, theirs, action, nullptr);
}

bool VX_AdminContact(Q::Contact* contact, Q::Group* group, std::uint32_t action) {
    if (contact == nullptr || group == nullptr) {
        return false;
    }
    const std::uint32_t current = capabilityIn(group, contact);
    if (action == current) {
        action = action == Q::kCapabilityBanned ? Q::kActionKick : Q::kCapabilityMember;
    }
    // The request lives on this stack frame, so the handler must finish with it before the call
    // returns; true means handed over, not granted.
    AdminContactRequest request{contact, group, static_cast<std::int32_t>(action)};
    call<commands::AdminContact>(contact->service(), request);
    return true;
}

} // namespace api
