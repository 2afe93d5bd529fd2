/*
 * Moves contact data between Q::Contact objects and the flat VX_CONTACTDATA record, whose uFlags
 * mask says which fields an update carries. VX_CreateContact and VX_SetContactCustomNickname both
 * go through VX_UpdateContact, so copying, rehashing and notifying stay in one place.
 * VX_GetContactInfo goes the other way and lends out pointers into the contact's strings instead
 * of copying them. The remaining functions are null-tolerant helpers for reference counting, ids
 * and reputation levels.
 */
#include "core/api/ApiContacts.h"

#include "core/api/ApiProfile.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Service.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace api {

namespace {

using Record = VX_CONTACTDATA;

// Assigning a null pointer to a std::string is undefined, so null becomes the empty text: a masked
// text field holding null clears the contact's value.
const char* textOf(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

Q::Contact* MyContactOf(const ServiceHandle* service) {
    return call<commands::GetMyHandle>(service);
}

Q::Contact* VX_CreateContact(const VX_CONTACTDATA* record) {
    auto* contact = new Q::Contact();
    if (record != nullptr) {
        VX_UpdateContact(contact, record, true);
    }
    return contact;
}

void VX_UpdateContact(Q::Contact* contact, const VX_CONTACTDATA* record, bool silent) {
    if (contact == nullptr || record == nullptr) {
        return;
    }
    const Record& r = *record;
    // A field is read only when its bit is set, so a caller may leave the others unfilled.
    const auto has = [mask = r.uFlags](std::uint32_t bit) { return (mask & bit) != 0; };
    bool changed = false;

    if (has(Record::kContactId)) {
        contact->id = r.contactId;
        changed = true;
    }
    if (has(Record::kService)) {
        contact->setService(r.hService);
        changed = true;
    }
    if (has(Record::kCustomNickname)) {
        contact->customNickname = textOf(r.szCustomNickname);
        changed = true;
    }
    if (has(Record::kUsername)) {
        contact->username = textOf(r.szUsername);
        changed = true;
    }
    if (has(Record::kNickname)) {
        contact->nickname = textOf(r.szNickname);
        changed = true;
    }
    if (has(Record::kPrivileges)) {
        contact->privileges = r.privileges;
        changed = true;
    }
    if (has(Record::kReputation)) {
        contact->reputation = r.reputation;
        changed = true;
    }
    if (has(Record::kBlockFlags)) {
        contact->blockFlags = r.blockFlags;
        changed = true;
    }
    if (has(Record::kStatusMessage)) {
        contact->statusMessage = textOf(r.szStatusMessage);
        changed = true;
    }
    // Presence is reported over and over; only a real change is worth telling the lists.
    if (has(Record::kOnlineStatus) && contact->onlineStatus != r.nOnlineStatus) {
        contact->onlineStatus = r.nOnlineStatus;
        changed = true;
    }
    if (has(Record::kDeviceType) && contact->deviceType != r.nDeviceType) {
        contact->deviceType = r.nDeviceType;
        changed = true;
    }
    if (has(Record::kUserData)) {
        contact->setUserData(r.hUserData);
        changed = true;
    }
    if (has(Record::kAvatarId)) {
        contact->avatarId = r.newAvatarId;
        changed = true;
    }
    if (has(Record::kHasAvatar)) {
        contact->hasAvatar = r.bHasAvatar;
        changed = true;
    }
    // Runs once after all copies, so the hash is built from the final id, service and user name,
    // and before the notification, so listeners don't see the old one. A silent update rehashes
    // too.
    if (has(Record::kContactId) || has(Record::kService) || has(Record::kUsername)) {
        contact->updateHash();
    }
    // One notification covers the whole record, however many fields it set.
    if (changed && !silent) {
        contact->notifyChanged();
    }
}

void VX_GetContactInfo(const Q::Contact* contact, VX_CONTACTDATA* record) {
    if (contact == nullptr || record == nullptr) {
        return;
    }
    Record& r = *record;
    r.hService = contact->service();
    r.contactId = contact->id;
    // The pointers taken here hold only while the contact lives and the string behind them is
    // unchanged; copy the text to keep it past a later VX_UpdateContact.
    r.szCustomNickname = contact->customNickname.c_str();
    r.szUsername = contact->username.c_str();
    r.szNickname = contact->nickname.c_str();
    r.szStatusMessage = contact->statusMessage.c_str();
    r.szHash = contact->hash().c_str();
    r.nOnlineStatus = contact->onlineStatus;
    r.nDeviceType = contact->deviceType;
    r.hUserData = contact->userData();
    r.privileges = contact->privileges;
    r.reputation = contact->reputation;
    r.blockFlags = contact->blockFlags;
    r.newAvatarId = contact->avatarId;
    r.bHasAvatar = contact->hasAvatar;
}

long long VX_GetContactId(const Q::Contact* contact) {
    return contact != nullptr ? contact->id : 0;
}

void VX_SetContactCustomNickname(Q::Contact* contact, const char* nickname) {
    if (contact == nullptr || contact->service() == nullptr) {
        return;
    }
    const char* const text = textOf(nickname);
    const ServiceHandle* const service = contact->service();
    std::string path = "extbridge.b0.";
    // The key ends in the hash when the service's type is known, otherwise in the decimal id: id
    // 42 gives "extbridge.b0.42".
    if (service->service != nullptr && service->service->type != nullptr) {
        path += contact->hash();
    } else {
        // A 64-bit number takes at most 20 characters with its sign, so the conversion cannot run
        // out of room and its error code is not looked at. No NUL is written; written.ptr marks
        // the end.
        char digits[24] = {};
        const auto written = std::to_chars(std::begin(digits), std::end(digits), contact->id);
        path.append(digits, written.ptr);
    }
    StoreAndSendProfileValue(path, text, text);

    // With this single bit set, the update leaves the id, service and user name alone, so the hash
    // used in the key above stays the same. Listeners are notified after the profile call.
    VX_CONTACTDATA update;
    update.uFlags = Record::kCustomNickname;
    update.szCustomNickname = text;
    VX_UpdateContact(contact, &update, false);
}

Q::Contact* VX_RetainContact(Q::Contact* contact) {
    if (contact != nullptr) {
        contact->retain();
    }
    return contact;
}

// Also gives back the reference that VX_CreateContact hands to its caller.
void VX_ReleaseContact(Q::Contact* contact) {
    if (contact != nullptr) {
        contact->release();
    }
}

int VX_GetReputationLevel(const Q::Contactable* contactable) {
    return contactable != nullptr ? contactable->reputationLevel() : 0;
}

std::uint64_t VX_GetReputationLevelPoints(int level) {
    if (level < 1) {
        return 0;
    }
    constexpr std::uint64_t kBase = 100;
    const int shift = level - 1;
    // The width is tested first because shifting a 64-bit value by 64 or more is undefined. The
    // second test finds lost high bits: level 58 (shift 57) still fits, level 59 gives the
    // maximum.
    if (shift >= 64 || kBase > (std::numeric_limits<std::uint64_t>::max() >> shift)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return kBase << shift;
}

} // namespace api
