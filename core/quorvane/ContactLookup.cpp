/*
 * Looks contacts up through the api layer, with the request record carrying the id in and the
 * contact back.
 */
#include "core/quorvane/ContactLookup.h"

#include "core/api/ApiContacts.h"
#include "core/api/Commands.h"

Q::Contact* FindMyContact(ServiceHandle* service) {
    return api::MyContactOf(service);
}

Q::Contact* FindContact(ServiceHandle* service, std::int64_t id) {
    ContactHandleRequest request;
    request.id = id;
    (void)api::call<api::commands::GetContactHandle>(service, request);
    return request.result;
}
