/*
 * Builds the record that is shown for a contact. It starts from the contact's own data, and if the
 * contact turns out to be the account's own, it lays the account's names, status text and presence
 * over it.
 */
#include "ui/common/ListedContact.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"

namespace ui {

namespace {

bool isEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}

} // namespace

VX_CONTACTDATA listedContactInfo(const Q::Contact* contact) {
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    // Being the user's own contact is decided by identity: the service must name this very object
    // as its contact. For other contacts, or without a service, the record goes back as it was
    // first filled.
    if (contact == nullptr || record.hService == nullptr ||
        api::MyContactOf(record.hService) != contact) {
        return record;
    }
    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(record.hService, &account);
    // The two names are replaced only by names that hold something, so an account without a
    // nickname keeps the one from the contact.
    if (!isEmpty(account.szNickName)) {
        record.szNickname = account.szNickName;
    }
    if (!isEmpty(account.szUserName)) {
        record.szUsername = account.szUserName;
    }
    // Unlike the names, these are taken over unconditionally: an empty status text on the account
    // clears the contact's.
    record.szStatusMessage = account.szStatusMessage;
    record.nOnlineStatus = account.nOnlineStatus;
    return record;
}

} // namespace ui
