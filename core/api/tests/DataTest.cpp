/*
 * Checks the central store: message ids, variables, events and functions found by name, the groups
 * it holds, and what a reset or its destruction does to all of them. Asking for a variable or an
 * event yields an object even if the name is new, while functions have to be registered and groups
 * are made only on request. Several tests compare reference counts and live-object counts to show
 * which references belong to the store and which to the caller.
 */
#include "core/api/Data.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Debug.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/LiveHandles.h"
#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using DataTest = qvtest::StoreFixture;

// The variable holds the address of the map as a 64-bit integer, which is turned back into a
// pointer here. No reference is added, so the caller must not release the result.
DataMapHandle* profileMap(const char* name) {
    return reinterpret_cast<DataMapHandle*>(
        static_cast<std::uintptr_t>(vexilon::Data::Instance()->GetVariable(name)->GetInt64()));
}

// Serves as the registration that gets replaced: called with &first and a null argument it would
// return that address, which cannot be mistaken for the 7 of the other function.
std::size_t returnsContext(void* context, void* argument) {
    return reinterpret_cast<std::size_t>(context) + reinterpret_cast<std::size_t>(argument);
}

std::size_t returnsSeven(void*, void*) {
    return 7;
}

TEST_F(DataTest, MessageIdsCountFromOneAndSurviveAReset) {
    EXPECT_EQ(data().NextMessageId(), 1u);
    EXPECT_EQ(data().NextMessageId(), 2u);
    data().Reset();
    // The counter goes on at 3, so an id given out before a reset is not handed out again after
    // it.
    EXPECT_EQ(data().NextMessageId(), 3u);
}

TEST_F(DataTest, NamesAreExactByteStrings) {
    data().GetVariable("connection.state")->SetInt(100);
    // Names here are case-sensitive, unlike the keys of a DataMap. The unknown spelling gives an
    // empty variable, not a null pointer.
    EXPECT_EQ(data().GetVariable("Connection.state")->Text(), "");
    EXPECT_EQ(data().GetVariable("connection.state")->GetInt(), 100);
    EXPECT_EQ(data().GetVariable("connection.state").get(),
              data().GetVariable("connection.state").get());
    EXPECT_NE(data().GetSignal("user/changed").get(), data().GetSignal("User/changed").get());
    data().RegisterFunction("Connection/GetTile", &returnsSeven, nullptr);
    // Null outputs are accepted when only the existence of a function matters.
    EXPECT_FALSE(data().FindFunction("connection/GetTile", nullptr, nullptr));
}

// Events are found again quickly by the address of their name: a buffer that is written over
// with another name (or more names than are remembered) must still reach the right event.
TEST_F(DataTest, AnEventIsFoundByItsNameWhateverBufferHoldsIt) {
    char name[32] = "messages.new";
    fwk::Signal<void*>* const first = data().GetSignal(name).get();
    // Same address, different text: a lookup that trusted the address alone would return the first
    // event again.
    std::snprintf(name, sizeof name, "%s", "messages.new.complete");
    fwk::Signal<void*>* const second = data().GetSignal(name).get();
    EXPECT_NE(first, second);
    EXPECT_EQ(data().GetSignal("messages.new.complete").get(), second);
    for (const char* other : {"a", "b", "c", "d", "e"}) {
        EXPECT_NE(data().GetSignal(other).get(), first);
    }
    std::snprintf(name, sizeof name, "%s", "messages.new");
    // The event made at the start has been kept through all the other lookups, and a literal at
    // another address reaches the same object.
    EXPECT_EQ(data().GetSignal(name).get(), first);
    EXPECT_EQ(data().GetSignal("messages.new").get(), first);
    EXPECT_EQ(data().GetSignal(nullptr).get(), data().GetSignal("").get());
}

TEST_F(DataTest, GroupLookupCreatesAndStoresOnlyWhenAsked) {
    EXPECT_EQ(data().GetGroup(5, false), nullptr);
    EXPECT_TRUE(data().Groups().empty());

    // Created but not stored, so the lookup below finds nothing and the caller owns the only
    // reference and releases it.
    Q::Group* loose = data().GetGroup(5, true, false);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->id, 5);
    EXPECT_EQ(data().GetGroup(5, false), nullptr);
    loose->release();

    Q::Group* stored = data().GetGroup(6, true);
    // The single reference is the store's. Further lookups add none, so a caller that wants to
    // keep the group must retain it.
    EXPECT_EQ(stored->refCount(), 1);
    EXPECT_EQ(data().GetGroup(6, false), stored);
    EXPECT_EQ(data().GetGroup(6, true), stored);
    EXPECT_EQ(stored->refCount(), 1);
}

TEST_F(DataTest, FunctionsRegisterReplaceAndUnregister) {
    int first = 0;
    int second = 0;
    data().RegisterFunction("Service/x/AddContact", &returnsContext, &first);
    // A name has one registration: the second call replaces the function and its context together.
    data().RegisterFunction("Service/x/AddContact", &returnsSeven, &second);
    vexilon::NamedFunction function = nullptr;
    void* context = nullptr;
    ASSERT_TRUE(data().FindFunction("Service/x/AddContact", &function, &context));
    EXPECT_EQ(function, &returnsSeven);
    EXPECT_EQ(context, &second);
    EXPECT_EQ(api::VX_CallFunction("Service/x/AddContact", nullptr), 7u);

    data().UnregisterFunction("Service/x/AddContact");
    data().UnregisterFunction("never registered");
    EXPECT_FALSE(data().FindFunction("Service/x/AddContact", &function, &context));
    // Calling an unknown name gives 0, so the caller cannot tell it from a function that returned
    // 0.
    EXPECT_EQ(api::VX_CallFunction("Service/x/AddContact", nullptr), 0u);
    EXPECT_EQ(api::VX_CallFunction(nullptr, nullptr), 0u);
}

TEST_F(DataTest, ResetEmptiesGroupsAndProfilesAndKeepsTheRest) {
    DataMapHandle* acl = profileMap("my_profile/user_acl");
    DataMapHandle* profile = profileMap("my_profile/user_data");
    ASSERT_NE(acl, nullptr);
    ASSERT_NE(profile, nullptr);
    // Both maps get an entry, so that finding them empty after the reset proves something.
    DataMap_SetString(acl, "loc", "1");
    DataMap_SetString(profile, "extgroup.6", "1");

    const std::uint64_t liveBefore = Q::Debug::Instance()->LiveObjects();
    data().GetGroup(6, true);
    Q::Group* kept = data().GetGroup(7, true);
    // Now two references, the store's and the test's; the reset may take away only the first.
    kept->retain();
    auto* pooled = new Q::Group();
    // Hands the only reference to the pool, so draining the pool destroys this group.
    pooled->autorelease();

    data().GetVariable("connection.state")->SetInt(100);
    data().GetSetting("sound")->SetInt(1);
    data().RegisterFunction("Connection/GetTile", &returnsSeven, nullptr);
    ServiceHandle* mine = api::VX_GetMyService();
    const std::uint64_t firstId = data().NextMessageId();

    qvtest::EventRecorder userChanged("user/changed");
    qvtest::EventRecorder early("user/changed", true);
    EXPECT_EQ(data().Reset(), 1u);

    ASSERT_EQ(userChanged.arguments.size(), 1u);
    EXPECT_EQ(userChanged.arguments[0], nullptr);
    EXPECT_EQ(early.arguments.size(), 1u);
    EXPECT_TRUE(data().Groups().empty());
    // Three groups were made after the baseline. Group 6 and the pooled one are gone, and only the
    // retained group 7 is left, hence the 1.
    EXPECT_EQ(Q::Debug::Instance()->LiveObjects(), liveBefore + 1);
    EXPECT_EQ(kept->refCount(), 1);
    kept->release();

    // The same maps, emptied.
    EXPECT_EQ(profileMap("my_profile/user_acl"), acl);
    // The handles stay the same across a reset, so an address read from these variables earlier
    // still leads to the current map.
    EXPECT_EQ(profileMap("my_profile/user_data"), profile);
    EXPECT_EQ(DataMap_Serialise(acl, nullptr, 0), 0u);
    EXPECT_EQ(DataMap_Serialise(profile, nullptr, 0), 0u);

    // The pool was drained (the pooled group is gone) and ended; the next autorelease
    // makes a new, empty one.
    (new Q::Group())->autorelease();
    EXPECT_EQ(Q::AutoreleasePool::Instance()->size(), 1u);
    // Drained by hand, so the group made above does not live on past the test.
    Q::AutoreleasePool::Instance()->drain();

    EXPECT_EQ(data().GetVariable("connection.state")->GetInt(), 100);
    EXPECT_EQ(data().GetSettingInt("sound", 0), 1);
    EXPECT_TRUE(data().FindFunction("Connection/GetTile", nullptr, nullptr));
    EXPECT_EQ(data().MyService(), mine);
    EXPECT_EQ(data().NextMessageId(), firstId + 1);
    api::VX_ReleaseService(mine);
}

TEST_F(DataTest, DestructionFreesTheStoresHandles) {
    data();
    const std::uint32_t withStore = api::LiveHandleCount();
    ServiceHandle* mine = api::VX_GetMyService();
    // The service's handle and its map of other settings.
    EXPECT_EQ(api::LiveHandleCount(), withStore + 2);
    EXPECT_EQ(data().Services().size(), 1u);
    // Drops only the test's reference; the store still holds its own, so the service lives until
    // the store is destroyed.
    api::VX_ReleaseService(mine);

    destroyStore();
    EXPECT_EQ(vexilon::Data::Existing(), nullptr);
    // The two profile maps and the user's service are gone.
    EXPECT_EQ(api::LiveHandleCount(), withStore - 2);
}

TEST_F(DataTest, ServiceOutlivingTheStoreIsFreedWithoutMakingANewStore) {
    ServiceHandle* mine = api::VX_GetMyService();
    // One reference for the store and one for the test, so the service survives the store with a
    // count of 1.
    EXPECT_EQ(mine->refCount, 2u);
    destroyStore();
    EXPECT_EQ(mine->refCount, 1u);
    // This last release runs with no store left, and it must not bring one back by asking for the
    // instance.
    api::VX_ReleaseService(mine);
    EXPECT_EQ(vexilon::Data::Existing(), nullptr);
}

TEST(FunctionNamesTest, ServiceNamesCarryTheHandleAddress) {
    ServiceHandle handle;
    char expected[64] = {};
    std::snprintf(expected, sizeof expected, "Service/%p/GetMyHandle", static_cast<void*>(&handle));
    EXPECT_EQ(api::ServiceFunctionName(&handle, "GetMyHandle"), expected);
    // What %p prints for a null pointer depends on the C library (glibc writes "(nil)"), so the
    // null case is compared with a fixed "0x0" and not with snprintf output.
    EXPECT_EQ(api::ServiceFunctionName(nullptr, "AddContact"), "Service/0x0/AddContact");
    EXPECT_EQ(api::HandleFunctionName("ServiceType", nullptr, "Register"),
              "ServiceType/0x0/Register");
}

} // namespace
