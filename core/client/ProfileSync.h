#pragma once

#include "core/api/CommandRecords.h"

#include <cstdint>
#include <utility>

namespace Q {
class Group;
} // namespace Q

namespace vexilon {

// The argument of "messages.group.missed": the group and how many of its messages the user
// missed while offline.
using GroupMissedEvent = std::pair<Q::Group*, std::int32_t>;

// The argument that the profile synchronisation hands to "Service/<handle>/AcceptContact"
// when a contact request comes from someone already on the contact list: the asker's id and
// whether the request is accepted (the account command's own record).
using AcceptContactArgument = api::AcceptContactRequest;

// The contact list is the group of this id; a contact's capability in it is its list state
// shifted left by this many bits.
inline constexpr long long kContactListGroupId = 0;
inline constexpr unsigned kContactListStateShift = 8;

// Online status of a contact the server has not reported in this session.
inline constexpr int kStatusNotReported = 100;

} // namespace vexilon
