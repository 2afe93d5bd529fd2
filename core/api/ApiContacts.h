#pragma once

#include "core/api/Records.h"

#include <cstdint>

struct ServiceHandle;

namespace Q {
class Contact;
class Contactable;
} // namespace Q

namespace api {

// The user's own contact as the service's "Service/<handle>/GetMyHandle" answers; null when
// the protocol client does not know it (or has registered no such function). The client
// owns the contact: no reference is taken.
[[nodiscard]] Q::Contact* MyContactOf(const ServiceHandle* service);

// A new contact with one reference for the caller, filled from the record's masked fields
// without change notification when a record is given.
[[nodiscard]] Q::Contact* VX_CreateContact(const VX_CONTACTDATA* record);

// Copies the record's masked fields into the contact. Online status and device type count
// as a change only when they differ; every other field counts whatever its value. Setting
// the id, service or user name recomputes the hash. A change is notified unless silent.
void VX_UpdateContact(Q::Contact* contact, const VX_CONTACTDATA* record, bool silent);

// Fills every field but uFlags and bHasChanged; the texts point into the contact.
void VX_GetContactInfo(const Q::Contact* contact, VX_CONTACTDATA* record);

// 0 for null.
[[nodiscard]] long long VX_GetContactId(const Q::Contact* contact);

// Keeps the nickname in the user's profile data under "extbridge.b0.<hash or id>" (an empty
// one removes it), sends it to the server and sets it on the contact, notifying the change.
// Nothing for a null contact or one without a service; a null nickname is the empty one.
void VX_SetContactCustomNickname(Q::Contact* contact, const char* nickname);

// One reference more (returning the contact; null stays null) / less (null ignored).
Q::Contact* VX_RetainContact(Q::Contact* contact);
void VX_ReleaseContact(Q::Contact* contact);

// The contact's or group's reputation level; 0 for null.
[[nodiscard]] int VX_GetReputationLevel(const Q::Contactable* contactable);

// The points at which the level begins, 100 × 2^(level − 1): level 1 at 100, level 2 at 200.
// Levels below 1 begin at 0; a level beyond the 64-bit range gives the largest value.
[[nodiscard]] std::uint64_t VX_GetReputationLevelPoints(int level);

} // namespace api
