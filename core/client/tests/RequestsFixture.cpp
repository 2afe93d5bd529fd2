/*
 * Builds the surroundings in which request code runs without a connection: a fake host that keeps
 * written packets and connection states, a session with a service and contacts, and a log of named
 * events. Contacts and groups are counted references, so teardown has a fixed order: the host goes
 * first, then the groups and contacts, then the service, and the session stops last.
 */
#include "core/client/tests/RequestsFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qvtest {

FakeRequestHost::FakeRequestHost(ServiceHandle* service)
    : awaiting(service), pending(*this), service_(service) {}

FakeRequestHost::~FakeRequestHost() {
    // Requests may hold messages and groups; they go before the contacts.
    pending.Clear();
    awaiting.Clear();
    for (auto& [id, contact] : contacts_) {
        contact->release();
    }
}

// The packet is copied and serialised before onWrite runs, so a callback that changes its argument
// leaves both records as they were handed over. The result is true for every packet, so callers
// see no failed write here.
bool FakeRequestHost::writePacket(fwk::VexilonPacket& packet) {
    writtenPackets.push_back(packet);
    written.push_back(writtenPackets.back().Serialise());
    if (onWrite != nullptr) {
        onWrite(packet);
    }
    return true;
}

void FakeRequestHost::SetConnectionState(int state) {
    statesSet.push_back(state);
    api::VX_SetVariableInt("connection.state", state);
}

// The first creating call for an id puts the new contact into contacts_, which owns its reference.
// Later calls return the same pointer without adding a reference. An unknown id with create false
// gives null.
Q::Contact* FakeRequestHost::GetContact(long long id, bool create) {
    const auto it = contacts_.find(id);
    if (it != contacts_.end()) {
        return it->second;
    }
    if (!create) {
        return nullptr;
    }
    VX_CONTACTDATA record;
    record.uFlags = VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService;
    record.contactId = id;
    record.hService = service_;
    Q::Contact* const contact = api::VX_CreateContact(&record);
    contacts_[id] = contact;
    return contact;
}

RequestsFixture::RequestsFixture() {
    service = api::VX_GetMyService();
    SetServiceOnline(1);
    me = MakeContact(1000, "me");
    // MyHandle gets this fixture as its context and reads me at call time, so me is set before the
    // function is registered.
    api::VX_RegisterFunction(api::ServiceFunctionName(service, "GetMyHandle").c_str(), &MyHandle,
                             this);
    SetConnectionState(100);
    host = std::make_unique<FakeRequestHost>(service);
}

RequestsFixture::~RequestsFixture() {
    host.reset();
    for (Q::Group* group : groups_) {
        api::VX_ReleaseGroup(group);
    }
    for (Q::Contact* contact : contacts_) {
        contact->release();
    }
    api::VX_ReleaseService(service);
    session_.stop();
}

void RequestsFixture::SetConnectionState(int state) {
    api::VX_SetVariableInt("connection.state", state);
}

void RequestsFixture::SetServiceOnline(int status) {
    VX_SERVICEDATA record;
    record.uFlags = VX_SERVICEDATA::kOnlineStatus;
    record.nOnlineStatus = status;
    api::VX_UpdateService(service, &record);
}

Q::Contact* RequestsFixture::MakeContact(long long id, const char* username) {
    VX_CONTACTDATA record;
    record.uFlags =
        VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService | VX_CONTACTDATA::kUsername;
    record.contactId = id;
    record.hService = service;
    record.szUsername = username;
    Q::Contact* const contact = api::VX_CreateContact(&record);
    contacts_.push_back(contact);
    return contact;
}

Q::Group* RequestsFixture::MakeGroup(long long id) {
    Q::Group* const group = api::VX_GetGroup(id, true);
    VX_GROUPDATA record;
    record.uFlags = VX_GROUPDATA::kService;
    record.hService = service;
    api::VX_UpdateGroup(group, &record);
    groups_.push_back(group);
    return group;
}

std::size_t RequestsFixture::MyHandle(void* context, void* /*argument*/) {
    return reinterpret_cast<std::size_t>(static_cast<RequestsFixture*>(context)->me);
}

void EventLog::Listen(const char* name) {
    // Each listener connects itself to the signal by reference, so it is allocated on its own and
    // keeps its address when the vector grows.
    listeners_.push_back(std::make_unique<Listener>(log_, name));
}

std::string EventLog::Entry(const char* name, const void* argument) {
    char address[32] = {};
    // The text of %p depends on the platform, so expected entries have to come from this function,
    // as Invoke's do, and not from written-out addresses.
    std::snprintf(address, sizeof address, "%p", argument);
    return std::string(name) + ":" + address;
}

EventLog::Listener::Listener(std::vector<std::string>& log, const char* name)
    : log_(log), name_(name), signal_(vexilon::Data::Instance()->GetSignal(name)) {
    signal_->Connect(*this, false);
}

void EventLog::Listener::Invoke(void* argument) {
    log_.push_back(Entry(name_.c_str(), argument));
}

} // namespace qvtest
