#pragma once

#include "core/api/Records.h"

#include <cstdint>

struct ServiceHandle;

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

namespace api {

// A new group filled from the record's masked fields, with one reference for the caller;
// not put in the store. A null record gives an empty group.
[[nodiscard]] Q::Group* VX_CreateGroup(const VX_GROUPDATA* record);

// Copies the record's masked fields into the group. User settings of a group of the user's
// own service are also kept in the profile data ("extgroup.<id>") and sent to the server.
// Any non-zero mask notifies the group's change, also when no value changed.
void VX_UpdateGroup(Q::Group* group, const VX_GROUPDATA* record);

// Fills every field but uFlags; the texts point into the group.
void VX_GetGroupInfo(const Q::Group* group, VX_GROUPDATA* record);

// 0 for null.
[[nodiscard]] long long VX_GetGroupId(const Q::Group* group);

// The store's group of that id with one more reference for the caller. When absent and
// create is true, a new group of that id is made and kept by the store (which holds its
// own reference); null when absent otherwise.
[[nodiscard]] Q::Group* VX_GetGroup(long long id, bool create);
// The same, but a group made here is put in the store only when insert is true (otherwise
// the caller's reference is its only one).
[[nodiscard]] Q::Group* VX_GetGroupEx(long long id, bool create, bool insert);

// True while the store holds a group of the group's id: the user belongs to it.
[[nodiscard]] bool VX_IsMemberOfGroup(const Q::Group* group);

// One reference more / less; contacts are accepted as well. Null is ignored.
Q::Contactable* VX_RetainGroup(Q::Contactable* group);
void VX_ReleaseGroup(Q::Contactable* group);

// Marks the store's group of that id left (state 2, user settings 0), takes it out of the
// store, drops the store's reference and emits "groups.changed" once. An unknown id changes
// nothing.
void VX_DeleteGroup(long long id);

// The lowest id in the store; false (and *id untouched) when there is no group.
bool VX_GetFirstGroupId(long long* id);
// The next higher id in the store; 0 after the last one or when the id is not in the store.
[[nodiscard]] long long VX_GetNextGroupId(long long id);

// Adds the member or changes its capability; the owner's capability becomes 33, also in
// *capability.
void VX_SetGroupMember(Q::Group* group, Q::Contact* contact, std::uint32_t* capability);
// Adds with capability 0.
void VX_AddGroupMember(Q::Group* group, Q::Contact* contact);
void VX_RemoveGroupMember(Q::Group* group, Q::Contact* contact);
// Releases and removes every member, then notifies the group's change.
void VX_ClearGroupMembers(Q::Group* group);

// True for a member, with its stored capability written when capability is not null.
bool VX_GetGroupMemberCapability(const Q::Group* group, const Q::Contact* contact,
                                 std::uint32_t* capability);
[[nodiscard]] bool VX_IsGroupMember(const Q::Group* group, const Q::Contact* contact);

// With *count 0: sets *count to the number of members. Otherwise writes up to *count
// members, in the member map's order, into contacts (and their capabilities, the owner's as
// 33, into capabilities when it is not null) and sets *count to the number written. No
// reference is taken for the caller.
void VX_GetGroupMembers(const Q::Group* group, Q::Contact** contacts, std::uint32_t* capabilities,
                        std::uint32_t* count);

// Removes, from every group in the store, each member of the given service (when
// matchService) and of the given online status (when matchStatus); with neither every
// member goes.
void VX_RemoveGroupMembersWhere(bool matchService, const ServiceHandle* service, bool matchStatus,
                                int onlineStatus);

} // namespace api
