/*
 * Drives services and service types through their C-style calls and checks the results from
 * outside. Most tests fill a record, choose fields with the bits in uFlags, apply it with an
 * update call and read the state back with the matching info call. The fixture owns one service
 * and a subscription to its change signal, which feeds a file-wide counter, so a test can tell how
 * often an update was announced. Lifetimes are checked through reference counts and the number of
 * live handles. A test that takes further references must give them back, since the fixture
 * releases only its own.
 */
#include "core/api/ApiServices.h"

#include "core/api/DataMapHandle.h"
#include "core/api/LiveHandles.h"
#include "core/api/Subscriptions.h"
#include "tests/support/core/StoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using ::testing::ElementsAre;

// MD5 digests computed independently (Python's hashlib).
constexpr const char* kMd5Alice = "6384e2b2184bcbf58eccf10ca7a6563c";
constexpr const char* kMd5Bob = "9f9d51bc70ef21ca5c14f307980a29d8";
constexpr const char* kMd5Secret = "5eb65d433a752f20d1da4eb86c784c8a";

// File-wide because the subscriber is a plain function. The fixture's constructor sets it back to
// 0, or counts would carry over from one test to the next.
int changes = 0;

// The fixture subscribes with the service as context, so the comparison shows that the signal
// hands over the very service that changed.
void countChange(void* context, void* argument) {
    ++changes;
    EXPECT_EQ(argument, context);
}

class ApiServicesTest : public qvtest::StoreFixture {
protected:
    // The subscription comes last because it needs the handle, so nothing that happens during
    // creation is counted.
    ApiServicesTest() {
        changes = 0;
        // A mask of 0 selects no field, so the tests start from a service without a name, password
        // or type.
        VX_SERVICEDATA empty{};
        service_ = api::VX_CreateService(&empty);
        subscription_ = api::VX_SubscribeService(&countChange, service_, service_);
    }
    // Undoes the constructor in reverse order. The release gives back the single reference that
    // came with the creation.
    ~ApiServicesTest() override {
        api::VX_UnsubscribeService(subscription_);
        api::VX_ReleaseService(service_);
    }

    // The record is returned by value, but its text pointers lead into the service. Compare them
    // before an update replaces the texts.
    [[nodiscard]] VX_SERVICEDATA info() const {
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(service_, &record);
        return record;
    }

    // Applies the record and returns how often the change signal fired.
    int update(VX_SERVICEDATA record) {
        // Counting the difference keeps a step independent of earlier emissions. The record comes
        // by value because an update may write a password digest into it, which then stays out of
        // the caller's record.
        const int before = changes;
        api::VX_UpdateService(service_, &record);
        return changes - before;
    }

    ServiceHandle* service_ = nullptr;
    vexilon::Subscription* subscription_ = nullptr;
};

// The steps share one service, so their order matters: whether a number counts as changed depends
// on what the step before left behind. Online status 1 signals the first time, and the same record
// signals nothing the second time.
TEST_F(ApiServicesTest, NumbersAndFlagsSignalOnlyWhenTheyChangeTextsAlways) {
    struct Step {
        const char* what;
        VX_SERVICEDATA record;
        int signals;
    };
    // Starts from a zeroed record, so a masked field that the setter leaves alone arrives as 0,
    // false or null.
    const auto with = [](std::uint32_t mask, auto set) {
        VX_SERVICEDATA record{};
        record.uFlags = mask;
        set(record);
        return record;
    };
    const Step steps[] = {
        {"nothing", with(0, [](auto&) {}), 0},
        {"online 0", with(0x8, [](auto&) {}), 0},
        {"online 1", with(0x8, [](auto& r) { r.nOnlineStatus = 1; }), 1},
        {"online 1 again", with(0x8, [](auto& r) { r.nOnlineStatus = 1; }), 0},
        {"desired 0", with(0x10, [](auto&) {}), 0},
        {"desired 2", with(0x10, [](auto& r) { r.nDesiredOnlineStatus = 2; }), 1},
        {"notify off", with(0x400, [](auto&) {}), 0},
        {"notify on", with(0x400, [](auto& r) { r.bNotify = true; }), 1},
        {"fail code 0", with(0x80, [](auto&) {}), 0},
        {"fail code 3", with(0x80, [](auto& r) { r.nFailCode = 3; }), 1},
        {"type still null", with(0x1, [](auto&) {}), 0},
        // Texts, the icon, the digest and the other settings count whatever their value.
        {"nickname empty", with(0x4, [](auto&) {}), 1},
        {"user name empty", with(0x2, [](auto&) {}), 1},
        {"password empty", with(0x200, [](auto&) {}), 1},
        {"fail reason empty", with(0x40, [](auto&) {}), 1},
        {"status empty", with(0x100, [](auto&) {}), 1},
        {"icon null", with(0x20, [](auto&) {}), 1},
        {"digest empty", with(0x800, [](auto&) {}), 1},
        {"no other settings", with(0x1000, [](auto&) {}), 1},
        // One emission for any number of changes.
        {"all at once", with(0x1FFF, [](auto& r) { r.nOnlineStatus = 5; }), 1},
        // Bits above the record's are ignored.
        {"unused bits", with(0xFFFFE000, [](auto& r) { r.nOnlineStatus = 9; }), 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(update(step.record), step.signals) << step.what;
    }
    // The "all at once" step wrote online status 5 and, from its zeroed fields, took the desired
    // status from 2, the fail code from 3 and the notify flag from true back to zero. The 9 of the
    // last step must not show up, as its mask 0xFFFFE000 has none of the bits in 0x1FFF.
    const VX_SERVICEDATA record = info();
    EXPECT_EQ(record.nOnlineStatus, 5);
    EXPECT_EQ(record.nDesiredOnlineStatus, 0);
    EXPECT_FALSE(record.bNotify);
    EXPECT_EQ(record.nFailCode, 0);
}

TEST_F(ApiServicesTest, UpdateCopiesTheMaskedFieldsAndInfoReadsThemAll) {
    DataMapHandle* extra = DataMap_Create();
    DataMap_SetString(extra, "server", "chat.example");
    VX_SERVICEDATA record{};
    // 0x1FFF sets the thirteen lowest bits, one for each field that can be selected. The type is
    // selected too and stays null.
    record.uFlags = 0x1FFF;
    record.szUserName = "alice";
    record.szPassword = "secret";
    record.szNickName = "Al";
    record.szStatusMessage = "here";
    record.szFailReason = "none";
    record.nFailCode = 4;
    record.nOnlineStatus = 1;
    record.nDesiredOnlineStatus = 2;
    record.resIcon = "status-online";
    record.bNotify = true;
    record.hOtherSettings = extra;
    // Password and digest are both selected. The digest given is the one the password yields, so
    // the result is the same whichever is applied last.
    std::strcpy(record.md5Password, kMd5Secret);
    api::VX_UpdateService(service_, &record);
    // Released before the read, so the entry found later must live in the service's own map and
    // not in this one.
    DataMap_Release(extra);

    VX_SERVICEDATA out{};
    // The info call must neither change this mask nor obey it: 0x1234 lacks bit 0x2, yet the user
    // name is expected to be filled in.
    out.uFlags = 0x1234;
    api::VX_GetServiceInfo(service_, &out);
    EXPECT_EQ(out.uFlags, 0x1234u);
    EXPECT_EQ(out.hServiceType, nullptr);
    EXPECT_STREQ(out.szUserName, "alice");
    EXPECT_STREQ(out.szPassword, "secret");
    EXPECT_STREQ(out.szNickName, "Al");
    EXPECT_STREQ(out.szStatusMessage, "here");
    EXPECT_STREQ(out.szFailReason, "none");
    EXPECT_EQ(out.nFailCode, 4);
    EXPECT_EQ(out.nOnlineStatus, 1);
    EXPECT_EQ(out.nDesiredOnlineStatus, 2);
    EXPECT_STREQ(out.resIcon, "status-online");
    EXPECT_TRUE(out.bNotify);
    EXPECT_STREQ(DataMap_GetString(out.hOtherSettings, "server"), "chat.example");
    EXPECT_STREQ(out.md5Password, kMd5Secret);
    // Without a service type the hash is the digest of the user name alone.
    EXPECT_STREQ(out.szHash, kMd5Alice);
    // Texts point into the service itself, not into copies.
    EXPECT_EQ(out.szUserName, info().szUserName);
    EXPECT_EQ(out.hOtherSettings, service_->service->otherSettings);

    // Unmasked fields stay; null texts are empty texts.
    VX_SERVICEDATA only{};
    // The user name below is filled in without its bit, so it must not get through. The two
    // selected texts are left null.
    only.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kStatusMessage;
    only.szUserName = "ignored";
    api::VX_UpdateService(service_, &only);
    out = info();
    EXPECT_STREQ(out.szNickName, "");
    EXPECT_STREQ(out.szStatusMessage, "");
    EXPECT_STREQ(out.szUserName, "alice");
}

TEST_F(ApiServicesTest, PasswordSetsItsDigestInTheServiceAndTheRecord) {
    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kPassword;
    record.szPassword = "secret";
    api::VX_UpdateService(service_, &record);
    // The update also writes to its argument: the digest computed from the password is put into
    // the caller's record.
    EXPECT_STREQ(record.md5Password, kMd5Secret);
    EXPECT_STREQ(info().md5Password, kMd5Secret);

    VX_SERVICEDATA empty{};
    empty.uFlags = VX_SERVICEDATA::kPassword;
    // A marker that shows whether the record is written. A null password clears the digest in the
    // service but leaves the caller's field as it was.
    std::strcpy(empty.md5Password, "left alone");
    api::VX_UpdateService(service_, &empty);
    EXPECT_STREQ(info().md5Password, "");
    EXPECT_STREQ(empty.md5Password, "left alone");

    // A digest given without its terminator is cut to 32 digits.
    VX_SERVICEDATA digest{};
    digest.uFlags = VX_SERVICEDATA::kPasswordDigest;
    // Fills the terminator's place as well, so the array holds no NUL and a plain string copy
    // would run past its end.
    std::memset(digest.md5Password, 'f', sizeof digest.md5Password);
    api::VX_UpdateService(service_, &digest);
    EXPECT_EQ(std::string(info().md5Password), std::string(32, 'f'));
}

TEST_F(ApiServicesTest, UserNameAndTypeRecomputeTheHashNicknameDoesNot) {
    // Without a user name the hash is the empty text, not the digest of an empty text.
    EXPECT_STREQ(info().szHash, "");
    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kUserName;
    record.szUserName = "alice";
    api::VX_UpdateService(service_, &record);
    EXPECT_STREQ(info().szHash, kMd5Alice);

    // Sets the name behind the update call's back. The hash still belongs to "alice", so the next
    // recomputation becomes visible as a switch to the digest of "bob".
    service_->service->userName = "bob";
    record.uFlags = VX_SERVICEDATA::kNickName;
    record.szNickName = "Bobby";
    api::VX_UpdateService(service_, &record);
    EXPECT_STREQ(info().szHash, kMd5Alice);
    // The type is null before and after. That is no change worth a signal, but the selected bit
    // alone is enough to recompute the hash.
    record.uFlags = VX_SERVICEDATA::kServiceType;
    api::VX_UpdateService(service_, &record);
    EXPECT_STREQ(info().szHash, kMd5Bob);
}

TEST_F(ApiServicesTest, OtherSettingsAreMergedIntoTheServicesOwnMap) {
    // This is the service's map itself, so the entries set here are in the service without any
    // update.
    DataMapHandle* own = info().hOtherSettings;
    DataMap_SetString(own, "kept", "1");
    DataMap_SetString(own, "replaced", "old");
    DataMapHandle* given = DataMap_Create();
    DataMap_SetString(given, "replaced", "new");
    // The NUL in the middle shows that the length travels with the value: a merge that treated it
    // as text would keep only "a".
    DataMap_SetBytes(given, "bytes", "a\0b", 3);
    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kOtherSettings;
    record.hOtherSettings = given;
    api::VX_UpdateService(service_, &record);
    DataMap_Release(given);

    EXPECT_EQ(info().hOtherSettings, own);
    EXPECT_STREQ(DataMap_GetString(own, "kept"), "1");
    EXPECT_STREQ(DataMap_GetString(own, "replaced"), "new");
    const char* value = nullptr;
    std::uint32_t length = 0;
    // Must stop the test on failure, since the string below is built from the pointer this call
    // fills in.
    ASSERT_TRUE(DataMap_GetValue(own, "bytes", &value, &length));
    EXPECT_EQ(std::string(value, length), std::string("a\0b", 3));

    // The service's own map given back changes nothing but still counts as a change.
    record.hOtherSettings = own;
    EXPECT_EQ(update(record), 1);
    EXPECT_STREQ(DataMap_GetString(own, "replaced"), "new");
}

TEST_F(ApiServicesTest, MyServiceHandsOutAReferencePerCall) {
    ServiceHandle* mine = api::VX_GetMyService();
    // One reference belongs to the store and one to this call.
    EXPECT_EQ(api::VX_GetRefCount(mine), 2u);
    ServiceHandle* again = api::VX_GetMyService();
    EXPECT_EQ(again, mine);
    EXPECT_EQ(api::VX_GetRefCount(mine), 3u);
    // Reading takes no reference.
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(mine, &record);
    EXPECT_EQ(api::VX_GetRefCount(mine), 3u);
    EXPECT_EQ(api::VX_RetainService(mine), mine);
    EXPECT_EQ(api::VX_GetRefCount(mine), 4u);
    EXPECT_EQ(api::VX_RetainService(nullptr), nullptr);
    // A bare nullptr does not say which kind of handle is meant, and the count can be asked of
    // services and service types, so the cast picks one.
    EXPECT_EQ(api::VX_GetRefCount(static_cast<ServiceHandle*>(nullptr)), 0u);
    api::VX_ReleaseService(nullptr);
    // Gives back the three references taken here, two from VX_GetMyService and one from
    // VX_RetainService: 4 - 3 leaves the store's own.
    for (int n = 0; n < 3; ++n) {
        api::VX_ReleaseService(mine);
    }
    // The store keeps its own reference for its whole life.
    EXPECT_EQ(api::VX_GetRefCount(mine), 1u);
    EXPECT_EQ(data().MyService(), mine);
}

TEST_F(ApiServicesTest, LastReleaseUnlistsAndFreesTheService) {
    // Taken after the fixture has made its service, so that service's handles are already in the
    // number.
    const std::uint32_t before = api::LiveHandleCount();
    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kUserName;
    record.szUserName = "second";
    ServiceHandle* second = api::VX_CreateService(&record);
    EXPECT_EQ(api::VX_GetRefCount(second), 1u);
    // The handle and the service's map of other settings.
    EXPECT_EQ(api::LiveHandleCount(), before + 2);
    EXPECT_THAT(data().Services(), ElementsAre(service_, second));

    api::VX_RetainService(second);
    // Goes from 2 to 1, which must leave the service listed. Only the next release reaches 0.
    api::VX_ReleaseService(second);
    EXPECT_THAT(data().Services(), ElementsAre(service_, second));
    api::VX_ReleaseService(second);
    EXPECT_THAT(data().Services(), ElementsAre(service_));
    EXPECT_EQ(api::LiveHandleCount(), before);
}

// The context is the subscribed service itself, so this gives up a reference from inside that
// service's own emission.
void releaseOnChange(void* context, void*) {
    api::VX_ReleaseService(static_cast<ServiceHandle*>(context));
}

TEST_F(ApiServicesTest, SubscriberMayReleaseTheLastReferenceWhileItIsTold) {
    VX_SERVICEDATA record{};
    ServiceHandle* doomed = api::VX_CreateService(&record);
    vexilon::Subscription* subscription =
        api::VX_SubscribeService(&releaseOnChange, doomed, doomed);
    // A nickname counts as a change whatever its value, so the null one here is enough to set off
    // the emission. The subscriber then drops the only reference, and the handle must not be used
    // after the update returns.
    record.uFlags = VX_SERVICEDATA::kNickName;
    api::VX_UpdateService(doomed, &record);
    EXPECT_THAT(data().Services(), ElementsAre(service_));
    // The subscription outlives the service. Its link to the signal has been cut, so unsubscribing
    // afterwards does not reach for a signal that is gone.
    EXPECT_EQ(subscription->AttachedSignal(), nullptr);
    api::VX_UnsubscribeService(subscription);
}

TEST_F(ApiServicesTest, ServiceListSkipsHiddenServicesAndRespectsTheCount) {
    VX_SERVICEDATA hidden{};
    hidden.uFlags = VX_SERVICEDATA::kOnlineStatus;
    hidden.nOnlineStatus = api::kHiddenOnlineStatus;
    ServiceHandle* invisible = api::VX_CreateService(&hidden);
    VX_SERVICEDATA plain{};
    ServiceHandle* third = api::VX_CreateService(&plain);

    // With a null array the count is output only: the 99 is overwritten with the number of visible
    // services, here the fixture's and the third.
    std::uint32_t count = 99;
    api::VX_GetServices(nullptr, &count);
    EXPECT_EQ(count, 2u);

    std::array<ServiceHandle*, 4> services{};
    // A pointer that is never followed. It marks the slots, so a write beyond the count would
    // show.
    const auto guard = reinterpret_cast<ServiceHandle*>(0x1);
    services.fill(guard);
    // With an array the count is its capacity on the way in. Capacity 0 therefore yields 0 and not
    // the total.
    count = 0;
    api::VX_GetServices(services.data(), &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(services[0], guard);

    count = 1;
    api::VX_GetServices(services.data(), &count);
    EXPECT_EQ(count, 1u);
    EXPECT_THAT(services, ElementsAre(service_, guard, guard, guard));
    // Each handle written to the array carries a reference that the caller has to release.
    EXPECT_EQ(api::VX_GetRefCount(service_), 2u);
    api::VX_ReleaseService(service_);

    // There is room for four, but two are visible, so the count comes back as the number written.
    count = 4;
    api::VX_GetServices(services.data(), &count);
    EXPECT_EQ(count, 2u);
    EXPECT_THAT(services, ElementsAre(service_, third, guard, guard));
    api::VX_ReleaseService(service_);
    api::VX_ReleaseService(third);
    // A null count is accepted. The reference count of 2 expected below leaves no room for a
    // reference handed out here.
    api::VX_GetServices(services.data(), nullptr);

    // The index runs over visible services only. The hidden one was made before the third, which
    // would otherwise stand at index 2.
    ServiceHandle* at1 = api::VX_GetServiceAt(1);
    EXPECT_EQ(at1, third);
    EXPECT_EQ(api::VX_GetRefCount(third), 2u);
    api::VX_ReleaseService(at1);
    EXPECT_EQ(api::VX_GetServiceAt(2), nullptr);

    api::VX_ReleaseService(invisible);
    api::VX_ReleaseService(third);
}

TEST_F(ApiServicesTest, InfoOfAnEmptyHandleWritesOnlyTheType) {
    ServiceTypeHandle someType{};
    // Built in place with no service behind it. The type is preset to a real address, so the null
    // that the info call writes can be noticed.
    ServiceHandle empty{1, nullptr};
    VX_SERVICEDATA record{};
    record.hServiceType = &someType;
    record.szUserName = "untouched";
    api::VX_GetServiceInfo(&empty, &record);
    EXPECT_EQ(record.hServiceType, nullptr);
    EXPECT_STREQ(record.szUserName, "untouched");
    record.hServiceType = &someType;
    api::VX_GetServiceInfo(nullptr, &record);
    EXPECT_EQ(record.hServiceType, nullptr);
    // Nothing can be read back here. The test only shows that updating an empty or a null handle
    // returns.
    api::VX_UpdateService(&empty, &record);
    api::VX_UpdateService(nullptr, &record);
}

TEST_F(ApiServicesTest, ServiceTypesCopyTheirMaskedFields) {
    VX_SERVICETYPEDATA record{};
    record.uFlags = 0x3F;
    record.uCapFlags = 0x81;
    record.szName = "Quorvane";
    record.szShortName = "QV";
    record.szAvatarType = "image/jpeg";
    record.avatarWidth = 96;
    record.avatarHeight = 64;
    record.bridgeType_ = 3;
    record.resServiceIcon = "service-icon";
    record.resIcon = "icon";
    ServiceTypeHandle* type = api::VX_CreateServiceType(&record);
    EXPECT_EQ(api::VX_GetRefCount(type), 1u);

    // Only the avatar bits; the bridge type goes with every update.
    VX_SERVICETYPEDATA avatar{};
    // One bit stands for three fields: the avatar's type, width and height. The name set below
    // lacks its bit and must not arrive.
    avatar.uFlags = VX_SERVICETYPEDATA::kAvatar;
    avatar.szAvatarType = nullptr;
    avatar.avatarWidth = 32;
    avatar.avatarHeight = 16;
    avatar.szName = "not copied";
    avatar.bridgeType_ = 7;
    api::VX_UpdateServiceType(type, &avatar);

    VX_SERVICETYPEDATA out{};
    // As with services, the caller's mask is neither changed nor used to choose what is read.
    out.uFlags = 0x55;
    api::VX_GetServiceTypeInfo(type, &out);
    EXPECT_EQ(out.uFlags, 0x55u);
    EXPECT_EQ(out.uCapFlags, 0x81u);
    EXPECT_STREQ(out.szName, "Quorvane");
    EXPECT_STREQ(out.szShortName, "QV");
    EXPECT_STREQ(out.szAvatarType, "");
    EXPECT_EQ(out.avatarWidth, 32);
    EXPECT_EQ(out.avatarHeight, 16);
    EXPECT_EQ(out.bridgeType_, 7);
    EXPECT_STREQ(out.resServiceIcon, "service-icon");
    EXPECT_STREQ(out.resIcon, "icon");
    api::VX_ReleaseServiceType(type);
}

TEST_F(ApiServicesTest, TypeStaysListedWhileAServiceHoldsIt) {
    const std::uint32_t before = api::LiveHandleCount();
    VX_SERVICETYPEDATA typeRecord{};
    ServiceTypeHandle* first = api::VX_CreateServiceType(&typeRecord);
    ServiceTypeHandle* second = api::VX_CreateServiceType(&typeRecord);
    // A service type accounts for one live handle, where a service accounts for two.
    EXPECT_EQ(api::LiveHandleCount(), before + 2);

    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kServiceType;
    record.hServiceType = first;
    EXPECT_EQ(update(record), 1);
    EXPECT_EQ(api::VX_GetRefCount(first), 2u);
    EXPECT_EQ(info().hServiceType, first);
    // The same type again is no change and takes no reference.
    EXPECT_EQ(update(record), 0);
    EXPECT_EQ(api::VX_GetRefCount(first), 2u);

    // The creator lets go: the service's reference keeps the type alive and listed.
    api::VX_ReleaseServiceType(first);
    // Starts out as null pointers, so the third slot shows that only two entries were written.
    std::array<ServiceTypeHandle*, 3> types{};
    std::uint32_t count = 3;
    api::VX_GetServiceTypes(types.data(), &count);
    EXPECT_EQ(count, 2u);
    EXPECT_THAT(types, ElementsAre(first, second, nullptr));
    // Still 1 after the listing: unlike VX_GetServices, this call hands out no references, so its
    // entries must not be released.
    EXPECT_EQ(api::VX_GetRefCount(first), 1u);
    count = 1;
    api::VX_GetServiceTypes(types.data(), &count);
    EXPECT_EQ(count, 1u);
    count = 0;
    api::VX_GetServiceTypes(nullptr, &count);
    EXPECT_EQ(count, 2u);

    // Another type: the old one's last reference goes, and with it its entry.
    record.hServiceType = second;
    // Drops the last reference to the first type. The pointer to it, also still in the array, must
    // not be used from here on.
    EXPECT_EQ(update(record), 1);
    count = 3;
    api::VX_GetServiceTypes(types.data(), &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(types[0], second);
    // The creator's reference and the one the service has just taken.
    EXPECT_EQ(api::VX_GetRefCount(second), 2u);

    api::VX_ReleaseServiceType(second);
    // A selected null type takes the type away from the service. With the creator's reference
    // already gone, this frees the second type too.
    record.hServiceType = nullptr;
    EXPECT_EQ(update(record), 1);
    EXPECT_EQ(api::LiveHandleCount(), before);
    api::VX_GetServiceTypes(nullptr, &count);
    EXPECT_EQ(count, 0u);
}

} // namespace
