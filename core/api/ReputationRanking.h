#pragma once

#include <cstddef>
#include <vector>

namespace Q {
class Contact;
} // namespace Q

namespace api {

// Reputation rankings: the user among other contacts, highest reputation first (the user
// after others of equal points). No reference is taken for the entries. Without the user's
// own contact (as "Service/<handle>/GetMyHandle" of the user's service answers) the list is
// left as it was; without candidates it comes back empty.
//
// With window 0 the whole ranking is the result and *rank is 1. Otherwise the result is a
// window of at most that many entries around the user, and *rank is the 1-based rank of its
// first entry. rank may be null.

// The members of the store's group 0 (the contact list; made when absent), except the user,
// members whose capability has bit 0x100 or 0x400, and bots.
void VX_GetContactReputationRanking(std::vector<Q::Contact*>& list, std::size_t window, int* rank);
void VX_GetContactReputationRankingAll(std::vector<Q::Contact*>& list);

// The members of every group after group 0 in the store (none while group 0 is absent),
// each contact once, except the user, banned members and bots.
void VX_GetGroupReputationRanking(std::vector<Q::Contact*>& list, std::size_t window, int* rank);

} // namespace api
