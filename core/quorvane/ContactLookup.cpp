#include "core/quorvane/ContactLookup.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/FunctionNames.h"

Q::Contact* FindMyContact(ServiceHandle* service) {
    return api::MyContactOf(service);
}

Q::Contact* FindContact(ServiceHandle* service, std::int64_t id) {
    ContactHandleRequest request;
    request.id = id;
    const std::string name = api::ServiceFunctionName(service, "GetContactHandle");
    api::VX_CallFunction(name.c_str(), &request);
    return request.result;
}
