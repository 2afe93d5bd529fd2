/*
 * Stands in for the account's protocol commands and builds the records that the home list tests
 * start from. answerCommandsOf registers static functions under the names made from an account and
 * a command; when the code under test calls such a name, the function gets a Registration back as
 * its context and appends the call to the fixture it points to. The remaining helpers change the
 * account or the requests, or bundle the fakes for the controllers.
 */
#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/AwaitingContact.h"
#include "core/api/CommandRecords.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"

namespace hometest {

HomeFixture::HomeFixture() {
    answerCommandsOf(myService);
}

HomeFixture::~HomeFixture() {
    // Members are destroyed in reverse order of declaration, which would take registrations_
    // before requests_. Clearing here lets the requests go while all the members are still there.
    requests_.clear();
}

void HomeFixture::answerCommandsOf(ServiceHandle* service) {
    // The registered functions receive this object's bare address as context. It is allocated on
    // its own, so the address stays valid when the vector grows.
    registrations_.push_back(std::make_unique<Registration>(Registration{this, service}));
    void* const context = registrations_.back().get();
    api::VX_RegisterFunction(api::ServiceFunctionName(service, "SetPresenceStatus").c_str(),
                             &setPresenceStatus, context);
    api::VX_RegisterFunction(api::ServiceFunctionName(service, "AcceptContact").c_str(),
                             &acceptContact, context);
    api::VX_RegisterFunction(api::ServiceFunctionName(service, "AddContact").c_str(), &addContact,
                             context);
}

// The contact id serves as the request id too. A second call with the same id replaces the first
// record. The returned reference is valid until dropRequest or the end of the fixture.
AwaitingContact& HomeFixture::addRequest(long long contactId, const std::string& message,
                                         const char* nickname) {
    Q::Contact* const contact = makeContact(contactId);
    if (nickname != nullptr) {
        VX_CONTACTDATA update;
        update.uFlags = VX_CONTACTDATA::kNickname;
        update.szNickname = nickname;
        api::VX_UpdateContact(contact, &update, true);
    }
    // Made after the nickname is stored, so whoever reacts to the new request already finds the
    // contact's name.
    auto record = std::make_unique<AwaitingContact>(myService, contact, contactId, message);
    AwaitingContact& shown = *record;
    requests_[contactId] = std::move(record);
    return shown;
}

void HomeFixture::dropRequest(long long contactId) {
    requests_.erase(contactId);
}

void HomeFixture::setMyService(std::int32_t online, std::int32_t desired) {
    VX_SERVICEDATA update{};
    // Both statuses go in one update, so nobody sees the new one paired with the old other. The
    // user name and the remaining fields are not flagged and keep their values.
    update.uFlags = VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kDesiredOnlineStatus;
    update.nOnlineStatus = online;
    update.nDesiredOnlineStatus = desired;
    api::VX_UpdateService(myService, &update);
}

lists::MenuServices HomeFixture::menus() {
    lists::MenuServices services;
    services.alerts = &alerts_;
    services.mainWindow = &mainWindow_;
    services.contactDetails = &details_;
    return services;
}

lists::HomeViewController::Parts HomeFixture::homeParts() {
    return {windows_, location_, menus(), timers_};
}

// The argument points to the requested status. The call is recorded before the answer is looked
// up, so refused calls are in the list as well.
std::size_t HomeFixture::setPresenceStatus(void* context, void* argument) {
    auto* registration = static_cast<Registration*>(context);
    HomeFixture& fixture = *registration->fixture;
    fixture.presenceCalls_.emplace_back(registration->service,
                                        *static_cast<std::int32_t*>(argument));
    const auto found = fixture.presenceResult_.find(registration->service);
    return found != fixture.presenceResult_.end() ? found->second : 1;
}

std::size_t HomeFixture::acceptContact(void* context, void* argument) {
    auto* registration = static_cast<Registration*>(context);
    const auto& request = *static_cast<const api::AcceptContactRequest*>(argument);
    registration->fixture->acceptCalls_.push_back(
        {registration->service, request.requestId, request.accepted});
    return 1;
}

std::size_t HomeFixture::addContact(void* context, void* argument) {
    auto* registration = static_cast<Registration*>(context);
    const auto& request = *static_cast<const api::AddContactRequest*>(argument);
    // Texts are copied into strings, with null becoming empty, so a test can compare them after
    // the caller's request has gone.
    registration->fixture->addCalls_.push_back(
        {registration->service, request.size, request.target != nullptr ? request.target : "",
         request.message != nullptr ? request.message : "", request.callback != nullptr});
    return 1;
}

} // namespace hometest
