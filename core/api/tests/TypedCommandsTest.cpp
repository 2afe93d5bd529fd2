#include "core/api/Commands.h"

#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace commands = api::commands;

// ---- what does not compile ----
// A caller that hands a command the wrong thing, or a handler that reads the wrong thing, is
// refused by the compiler. Each pair shows the right form passes the same check, so the check
// cannot pass for an unrelated reason.

template <class Cmd, class Arg>
concept ServiceCallable = requires(ServiceHandle* service, Arg argument) {
    api::call<Cmd>(service, argument);
};
template <class Cmd, class Arg>
concept NamedCallable = requires(Arg argument) {
    api::call<Cmd>(argument);
};
template <class Cmd>
concept ServiceCallableWithNothing = requires(ServiceHandle* service) {
    api::call<Cmd>(service);
};
template <class Cmd, auto Handler>
concept Registrable = requires {
    api::Entry<Cmd, Handler>();
};

// The contact window's old mistake, and the contact menu's way, which the command then read.
static_assert(ServiceCallable<commands::DeleteContact, Q::Contact*>);
static_assert(!ServiceCallable<commands::DeleteContact, Q::Contact**>);
static_assert(!ServiceCallable<commands::DeleteContact, void*>);
static_assert(!ServiceCallable<commands::DeleteContact, Q::Group*>);
// The group is passed itself; a contact is not a group.
static_assert(ServiceCallable<commands::LeaveGroup, Q::Group*>);
static_assert(!ServiceCallable<commands::LeaveGroup, Q::Contact*>);
static_assert(!ServiceCallable<commands::LeaveGroup, Q::Group**>);
// Records: only the command's own.
static_assert(ServiceCallable<commands::JoinGroup, api::GroupSubscribeRequest&>);
static_assert(!ServiceCallable<commands::JoinGroup, api::CreateGroupRequest&>);
static_assert(!ServiceCallable<commands::JoinGroup, api::GroupSubscribeRequest*>);
static_assert(ServiceCallable<commands::SetIgnore, const api::IgnoreRequest&>);
static_assert(!ServiceCallable<commands::SetIgnore, api::AddContactRequest&>);
// An out-record must be the caller's own variable, not a copy that vanishes.
static_assert(ServiceCallable<commands::GetContactHandle, api::ContactHandleRequest&>);
static_assert(!ServiceCallable<commands::GetContactHandle, const api::ContactHandleRequest&>);
// A command that takes nothing takes nothing; a per-account command needs its account.
static_assert(ServiceCallableWithNothing<commands::GetMyHandle>);
static_assert(!ServiceCallable<commands::GetMyHandle, void*>);
static_assert(!NamedCallable<commands::DeleteContact, Q::Contact*>);
static_assert(NamedCallable<commands::OpenGroupChat, Q::Group*>);
static_assert(!NamedCallable<commands::OpenGroupChat, Q::Contact*>);
static_assert(!NamedCallable<commands::GetTile, api::AdAction&>);

std::size_t deleteHandler(void* /*context*/, Q::Contact* /*contact*/) {
    return 1;
}
std::size_t rawHandler(void* /*context*/, void* /*argument*/) {
    return 1;
}
std::size_t contactAddressHandler(void* /*context*/, Q::Contact* const* /*contact*/) {
    return 1;
}
static_assert(Registrable<commands::DeleteContact, &deleteHandler>);
static_assert(!Registrable<commands::DeleteContact, &rawHandler>);
static_assert(!Registrable<commands::DeleteContact, &contactAddressHandler>);
static_assert(!Registrable<commands::LeaveGroup, &deleteHandler>);

// Events: a subscriber reads the payload as the emitters pass it, or takes nothing.
template <class Ev, class F>
concept Followable = requires(F callback) {
    api::subscribe<Ev>(callback);
};
template <class Ev, class Payload>
concept Emittable = requires(Payload payload) {
    api::emitEvent<Ev>(payload);
};

static_assert(Followable<api::events::MessagesNew, void (*)(Q::Message*)>);
static_assert(Followable<api::events::MessagesNew, void (*)()>);
static_assert(!Followable<api::events::MessagesNew, void (*)(Q::Group*)>);
static_assert(!Followable<api::events::GroupsChanged, void (*)(Q::Message*)>);
static_assert(!Followable<api::events::UserChanged, void (*)(Q::Group*)>);
static_assert(Emittable<api::events::GroupsChanged, Q::Group*>);
static_assert(!Emittable<api::events::GroupsChanged, Q::Message*>);
static_assert(!Emittable<api::events::AutotextParse, char*>);
static_assert(!Emittable<api::events::UserChanged, void*>);

// ---- what travels ----

class TypedCommandsTest : public qvtest::ApiObjectsFixture {
protected:
    static std::size_t recordDelete(void* context, Q::Contact* contact) {
        static_cast<TypedCommandsTest*>(context)->deleted.push_back(contact);
        return 1;
    }
    static std::size_t recordLeave(void* context, Q::Group* group) {
        static_cast<TypedCommandsTest*>(context)->left.push_back(group);
        return 1;
    }
    static std::size_t recordNotify(void* context, bool notify) {
        static_cast<TypedCommandsTest*>(context)->notified.push_back(notify);
        return 1;
    }
    static std::size_t findContact(void* context, api::ContactHandleRequest& request) {
        request.result = static_cast<TypedCommandsTest*>(context)->found;
        return 1;
    }

    [[nodiscard]] std::string serviceName(const char* command) const {
        return api::ServiceFunctionName(myService, command);
    }

    std::vector<Q::Contact*> deleted;
    std::vector<Q::Group*> left;
    std::vector<bool> notified;
    Q::Contact* found = nullptr;
};

TEST_F(TypedCommandsTest, ArgumentsReachTheHandlerAsTheRegistrysCallersPassThem) {
    api::RegisterCommand(api::Entry<commands::DeleteContact, &recordDelete>(), myService, this);
    api::RegisterCommand(api::Entry<commands::LeaveGroup, &recordLeave>(), myService, this);
    api::RegisterCommand(api::Entry<commands::SetNotifications, &recordNotify>(), myService, this);
    Q::Contact* const bob = makeContact(42);
    Q::Group* const group = api::VX_GetGroup(900, true);

    // The typed form and a caller of the string name with the registry's own argument (the
    // address of a contact pointer, the group itself, a flag in the value) meet one handler.
    EXPECT_EQ(api::call<commands::DeleteContact>(myService, bob), 1U);
    Q::Contact* held = bob;
    EXPECT_EQ(api::VX_CallFunction(serviceName("DeleteContact").c_str(), &held), 1U);
    EXPECT_EQ(deleted, (std::vector<Q::Contact*>{bob, bob}));

    EXPECT_EQ(api::call<commands::LeaveGroup>(myService, group), 1U);
    EXPECT_EQ(api::VX_CallFunction(serviceName("LeaveGroup").c_str(), group), 1U);
    EXPECT_EQ(left, (std::vector<Q::Group*>{group, group}));
    api::VX_ReleaseGroup(group);

    EXPECT_EQ(api::call<commands::SetNotifications>(myService, true), 1U);
    EXPECT_EQ(api::call<commands::SetNotifications>(myService, false), 1U);
    // Only the low byte is the flag.
    EXPECT_EQ(api::VX_CallFunction(serviceName("SetNotifications").c_str(),
                                   reinterpret_cast<void*>(std::uintptr_t{0x100})),
              1U);
    EXPECT_EQ(notified, (std::vector<bool>{true, false, false}));
}

TEST_F(TypedCommandsTest, AMissingArgumentReachesNoHandler) {
    api::RegisterCommand(api::Entry<commands::DeleteContact, &recordDelete>(), myService, this);
    api::RegisterCommand(api::Entry<commands::GetContactHandle, &findContact>(), myService, this);
    Q::Contact* none = nullptr;
    EXPECT_EQ(api::call<commands::DeleteContact>(myService, nullptr), 0U);
    EXPECT_EQ(api::VX_CallFunction(serviceName("DeleteContact").c_str(), nullptr), 0U);
    EXPECT_EQ(api::VX_CallFunction(serviceName("DeleteContact").c_str(), &none), 0U);
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(api::VX_CallFunction(serviceName("GetContactHandle").c_str(), nullptr), 0U);

    // An out-record comes back filled.
    found = makeContact(7);
    api::ContactHandleRequest request;
    request.id = 7;
    EXPECT_EQ(api::call<commands::GetContactHandle>(myService, request), 1U);
    EXPECT_EQ(request.result, found);
}

TEST_F(TypedCommandsTest, NamesStayAsTheRegistryKnowsThemAndAnUnregisteredCommandAnswersNothing) {
    EXPECT_EQ(api::commandName<commands::GetTile>(), "Connection/GetTile");
    EXPECT_EQ(api::commandName<commands::OpenContactChat>(), "Messaging/Chat/Contact");
    EXPECT_EQ(api::commandName<commands::JoinGroup>(myService), serviceName("GroupSubscribe"));
    EXPECT_EQ(api::commandName<commands::Register>(myService),
              api::ServiceTypeFunctionName(myService, "Register"));

    // The fixture's own-contact stand-in answers through the typed form as a contact.
    me = makeContact(1);
    EXPECT_EQ(api::call<commands::GetMyHandle>(myService), me);
    EXPECT_FALSE(api::exists<commands::DeleteContact>(myService));
    EXPECT_EQ(api::call<commands::DeleteContact>(myService, me), 0U);
    ServiceHandle* const other = reinterpret_cast<ServiceHandle*>(std::uintptr_t{0x10});
    EXPECT_EQ(api::call<commands::GetMyHandle>(other), nullptr);
}

TEST_F(TypedCommandsTest, EventsReachTheirSubscribersWithTheirPayload) {
    Q::Group* const group = api::VX_GetGroup(901, true);
    std::vector<Q::Group*> heard;
    int plain = 0;
    int changes = 0;
    const auto typed = api::subscribe<api::events::GroupsChanged>(
        [&](Q::Group* changed) { heard.push_back(changed); });
    const auto bare = api::subscribe<api::events::GroupsChanged>([&] { ++plain; });
    const auto nothing = api::subscribe<api::events::UserChanged>([&] { ++changes; });

    EXPECT_EQ(api::emitEvent<api::events::GroupsChanged>(group), 2U);
    // An emitter of the string name is heard the same way.
    EXPECT_EQ(api::VX_EmitEvent("groups.changed", nullptr), 2U);
    EXPECT_EQ(heard, (std::vector<Q::Group*>{group, nullptr}));
    EXPECT_EQ(plain, 2);
    (void)api::emitEvent<api::events::UserChanged>();
    EXPECT_EQ(changes, 1);
    api::VX_ReleaseGroup(group);
}

} // namespace
