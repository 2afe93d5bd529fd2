/*
 * Sets up the account and groups that the tests work on. The constructor registers a subscribe
 * command that stores each request instead of acting on it, and a test finishes one later through
 * answer. Groups made for a test are kept in a list and released by the destructor.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Records.h"

namespace groupstest {

GroupsFixture::GroupsFixture() {
    service_ = api::VX_GetMyService();
    // The fixture passes itself as context so that the static function can find it again, which is
    // why the destructor must unregister the command.
    api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GroupSubscribe").c_str(),
                             &subscribe, this);
    setOnline(true);
}

GroupsFixture::~GroupsFixture() {
    for (Q::Group* group : found_) {
        api::VX_ReleaseGroup(group);
    }
    // The command's name is built from the service, so this has to come before the service is
    // released.
    api::VX_UnregisterFunction(api::ServiceFunctionName(service_, "GroupSubscribe").c_str());
    api::VX_ReleaseService(service_);
}

void GroupsFixture::setOnline(bool online) {
    // The flags say which fields of the record are meant; the others are left at zero.
    VX_SERVICEDATA update{};
    update.uFlags = VX_SERVICEDATA::kOnlineStatus;
    update.nOnlineStatus = online ? 1 : 0;
    api::VX_UpdateService(service_, &update);
}

void GroupsFixture::answer(const SubscribeCall& call, long long code) {
    // The code is passed by the address of a parameter, so the callback must read it before
    // returning.
    call.callback(call.context, &code);
}

void GroupsFixture::addListedGroup(long long id, const char* name) {
    Q::Group* const group = api::VX_GetGroup(id, true);
    VX_GROUPDATA record{};
    record.uFlags = VX_GROUPDATA::kName;
    record.szName = name;
    api::VX_UpdateGroup(group, &record);
    // Gives back the reference taken above; unlike with the two make functions, nothing is left
    // for the destructor to release.
    api::VX_ReleaseGroup(group);
}

Q::Group* GroupsFixture::makeFoundGroup(long long id, const char* name, unsigned members) {
    Q::Group* const group = api::VX_CreateGroup(nullptr);
    group->id = id;
    group->name = name;
    group->setReportedMemberCount(members);
    // The list owns the reference, so a test must not release the group itself.
    found_.push_back(group);
    return group;
}

Q::Group* GroupsFixture::makeOwnGroup(long long id, const char* name) {
    VX_GROUPDATA record{};
    record.uFlags = VX_GROUPDATA::kGroupId | VX_GROUPDATA::kService;
    record.groupId = id;
    record.hService = service_;
    Q::Group* const group = api::VX_CreateGroup(&record);
    group->name = name;
    found_.push_back(group);
    return group;
}

// Changes the account as well: it gets a user name before the hash is read.
std::string GroupsFixture::accountHash() {
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kUserName;
    account.szUserName = "demo";
    api::VX_UpdateService(service_, &account);
    VX_SERVICEDATA read{};
    api::VX_GetServiceInfo(service_, &read);
    return read.szHash;
}

std::size_t GroupsFixture::subscribe(void* context, void* argument) {
    auto* const fixture = static_cast<GroupsFixture*>(context);
    const auto& request = *static_cast<const api::GroupSubscribeRequest*>(argument);
    SubscribeCall call;
    call.size = request.size;
    // Texts are copied because the call is looked at after the request may be gone. A missing name
    // becomes empty, whereas a missing password stays unset and so differs from an empty one.
    call.name = request.name != nullptr ? request.name : "";
    if (request.password != nullptr) {
        call.password = request.password;
    }
    call.callback = request.callback;
    call.context = request.context;
    fixture->subscribeCalls_.push_back(call);
    return 1;
}

} // namespace groupstest
