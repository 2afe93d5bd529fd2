/*
 * Gives the tests a service of the user's own and answers the function calls that code under test
 * makes on it, keeping what was passed. The constructor registers static callbacks with the
 * fixture as their context, and each one casts that context back to reach the members the tests
 * read. Contacts carry the service's handle, so the destructor releases them before the service.
 */
#include "tests/support/core/ApiObjectsFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroupAdmin.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/UnreadCountKeeper.h"

namespace qvtest {

std::string MapEntry(std::string_view key, std::string_view value) {
    std::string entry(key);
    entry.push_back('\0');
    // High byte first: a value of 300 bytes gives 0x01 and 0x2C. Only 16 bits are written, so a
    // value must stay below 65536 bytes to keep its true length.
    entry.push_back(static_cast<char>((value.size() >> 8) & 0xFF));
    entry.push_back(static_cast<char>(value.size() & 0xFF));
    entry.append(value);
    return entry;
}

ApiObjectsFixture::ApiObjectsFixture() {
    myService = api::VX_GetMyService();
    api::VX_RegisterFunction("Connection/SendSubProfileUpdate", &recordUpdate, this);
    api::VX_RegisterFunction(api::ServiceFunctionName(myService, "GetMyHandle").c_str(), &myHandle,
                             this);
    api::VX_RegisterFunction(api::ServiceFunctionName(myService, "AdminContact").c_str(),
                             &adminContact, this);
}

ApiObjectsFixture::~ApiObjectsFixture() {
    api::BindUnreadCountKeeper(nullptr);
    for (Q::Contact* contact : contacts_) {
        contact->release();
    }
    api::VX_ReleaseService(myService);
}

Q::Contact* ApiObjectsFixture::makeContact(long long id, std::uint64_t reputation) {
    VX_CONTACTDATA record;
    record.uFlags =
        VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService | VX_CONTACTDATA::kReputation;
    record.contactId = id;
    record.hService = myService;
    record.reputation = reputation;
    Q::Contact* contact = api::VX_CreateContact(&record);
    contacts_.push_back(contact);
    return contact;
}

std::size_t ApiObjectsFixture::recordUpdate(void* context, void* argument) {
    auto* self = static_cast<ApiObjectsFixture*>(context);
    // Serialised during the call, so that the kept bytes don't change if the map does later.
    self->sentUpdates.push_back(DataMap_SerialiseToString(static_cast<DataMapHandle*>(argument)));
    return 1;
}

std::size_t ApiObjectsFixture::myHandle(void* context, void* /*argument*/) {
    // Read at the time of the call, so a test can set me after construction; until then the answer
    // is 0.
    return reinterpret_cast<std::size_t>(static_cast<ApiObjectsFixture*>(context)->me);
}

std::size_t ApiObjectsFixture::adminContact(void* context, void* argument) {
    const auto* request = static_cast<const api::AdminContactRequest*>(argument);
    static_cast<ApiObjectsFixture*>(context)->adminCalls.push_back(
        {request->target, request->group, request->action});
    return 1;
}

} // namespace qvtest
