#include "core/api/ApiProfile.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiVariables.h"
#include "core/api/DataMapHandle.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using qvtest::MapEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string access(std::string_view a, std::string_view b, std::string_view t) {
    return MapEntry("a", a) + MapEntry("b", b) + MapEntry("t", t);
}

std::string stored(DataMapHandle* map, const char* key) {
    const char* value = nullptr;
    std::uint32_t length = 0;
    if (!DataMap_GetValue(map, key, &value, &length)) {
        return "(absent)";
    }
    return std::string(value, length);
}

class ApiProfileTest : public qvtest::ApiObjectsFixture {
protected:
    ApiProfileTest() : updated_("my_profile/user_data/updated") {
        location = DataMap_Create();
        DataMap_SetString(location, "lat", "1.5");
        DataMap_SetString(location, "lon", "-3");
    }
    ~ApiProfileTest() override { DataMap_Release(location); }

    [[nodiscard]] std::size_t updatedEvents() const { return updated_.arguments.size(); }

    DataMapHandle* location = nullptr;
    const std::string locationBytes = MapEntry("lat", "1.5") + MapEntry("lon", "-3");

private:
    qvtest::EventRecorder updated_;
};

TEST_F(ApiProfileTest, OnlyChangedSubProfilesAreSent) {
    api::VX_UpdateMySubProfile("loc", location);
    EXPECT_THAT(sentUpdates, ElementsAre(MapEntry("user_data.loc", locationBytes)));
    EXPECT_EQ(stored(api::MyProfileUserData(), "loc"), locationBytes);
    EXPECT_EQ(updatedEvents(), 1u);

    api::VX_UpdateMySubProfile("loc", location);
    EXPECT_EQ(sentUpdates.size(), 1u) << "the same bytes again are no change";
    EXPECT_EQ(updatedEvents(), 1u);

    api::VX_UpdateMySubProfile("loc", nullptr);
    EXPECT_EQ(sentUpdates.back(), MapEntry("user_data.loc", ""));
    EXPECT_EQ(stored(api::MyProfileUserData(), "loc"), "");
    EXPECT_EQ(updatedEvents(), 2u);

    // Already withdrawn: neither null nor an empty map sends anything.
    DataMapHandle* empty = DataMap_Create();
    api::VX_UpdateMySubProfile("loc", nullptr);
    api::VX_UpdateMySubProfile("loc", empty);
    EXPECT_EQ(sentUpdates.size(), 2u);
    EXPECT_EQ(updatedEvents(), 2u);
    // Nothing was ever stored under "cal": withdrawing it is no change either.
    api::VX_UpdateMySubProfile("cal", empty);
    EXPECT_EQ(sentUpdates.size(), 2u);
    DataMap_Release(empty);
}

TEST_F(ApiProfileTest, OnlyTheFiveCategoriesArePublished) {
    for (const char* category : {"ext", "loc", "cal", "vxlonline", "vxloffline"}) {
        api::VX_UpdateMySubProfile(category, location);
        EXPECT_EQ(sentUpdates.back(),
                  MapEntry(std::string("user_data.") + category, locationBytes));
    }
    sentUpdates.clear();
    for (const char* category : {"LOC", "location", "", static_cast<const char*>(nullptr)}) {
        api::VX_UpdateMySubProfile(category, location);
    }
    EXPECT_THAT(sentUpdates, IsEmpty());
}

TEST_F(ApiProfileTest, ReadingAMissingRecordStoresAndSendsItsDefault) {
    VX_USERACLDATA record;
    record.uFlags = 0xFF;
    ASSERT_TRUE(api::VX_GetProfileAccess("loc", &record));
    EXPECT_EQ(record.uFlags, 0u) << "a default is no record read";
    EXPECT_TRUE(record.bVisibleLevel1);
    EXPECT_TRUE(record.bVisibleLevel2);
    EXPECT_TRUE(record.bVisibleLevel3);
    EXPECT_TRUE(record.bFlagB);
    EXPECT_FALSE(record.bFlagT);
    EXPECT_THAT(sentUpdates, ElementsAre(MapEntry("user_acl.loc", access("14", "1", "0"))));
    EXPECT_EQ(stored(api::MyProfileUserAcl(), "loc"), access("14", "1", "0"));

    // Now there is a record: it is read, nothing is sent.
    VX_USERACLDATA again;
    ASSERT_TRUE(api::VX_GetProfileAccess("loc", &again));
    EXPECT_EQ(again.uFlags, VX_USERACLDATA::kA | VX_USERACLDATA::kB | VX_USERACLDATA::kT);
    EXPECT_TRUE(again.bVisibleLevel1 && again.bVisibleLevel2 && again.bVisibleLevel3);
    EXPECT_TRUE(again.bFlagB);
    EXPECT_FALSE(again.bFlagT);
    EXPECT_EQ(sentUpdates.size(), 1u);
}

TEST_F(ApiProfileTest, DefaultsOfEveryCategory) {
    const std::pair<const char*, std::string> defaults[] = {
        {"ext", access("14", "0", "0")},      {"vxloffline", access("2", "0", "0")},
        {"vxlonline", access("2", "0", "0")}, {"cal", access("2", "1", "0")},
        {"loc", access("14", "1", "0")},
    };
    for (const auto& [category, bytes] : defaults) {
        VX_USERACLDATA record;
        EXPECT_TRUE(api::VX_GetDefaultProfileAccess(category, &record));
        EXPECT_EQ(sentUpdates.back(), MapEntry(std::string("user_acl.") + category, bytes));
    }
    sentUpdates.clear();
    VX_USERACLDATA record;
    EXPECT_FALSE(api::VX_GetDefaultProfileAccess("friends", &record));
    EXPECT_FALSE(api::VX_GetProfileAccess("friends", &record));
    EXPECT_THAT(sentUpdates, IsEmpty());
}

TEST_F(ApiProfileTest, RecordsTellWhichKeysTheyHeld) {
    struct Case {
        std::string bytes;
        bool found;
        std::uint32_t flags;
        bool level1, level2, level3, b, t;
    };
    const Case cases[] = {
        {MapEntry("a", "4"), true, 1, false, true, false, false, false},
        {MapEntry("a", "10"), true, 1, true, false, true, false, false},
        {MapEntry("b", "7"), true, 2, false, false, false, true, false},
        {MapEntry("t", "1"), true, 4, false, false, false, false, true},
        {MapEntry("a", "junk") + MapEntry("t", "0"), true, 5, false, false, false, false, false},
        {MapEntry("x", "1"), false, 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        DataMap_SetBytes(api::MyProfileUserAcl(), "ext", c.bytes.data(),
                         static_cast<std::uint32_t>(c.bytes.size()));
        VX_USERACLDATA record;
        EXPECT_EQ(api::VX_GetProfileAccess("ext", &record), c.found);
        EXPECT_EQ(record.uFlags, c.flags);
        EXPECT_EQ(record.bVisibleLevel1, c.level1);
        EXPECT_EQ(record.bVisibleLevel2, c.level2);
        EXPECT_EQ(record.bVisibleLevel3, c.level3);
        EXPECT_EQ(record.bFlagB, c.b);
        EXPECT_EQ(record.bFlagT, c.t);
    }
    EXPECT_THAT(sentUpdates, IsEmpty());
}

TEST_F(ApiProfileTest, ChangingAccessWithdrawsAndRepublishesTheData) {
    api::VX_UpdateMySubProfile("loc", location);
    sentUpdates.clear();

    VX_USERACLDATA record;
    record.bVisibleLevel1 = true;
    record.bVisibleLevel3 = true;
    record.bFlagT = true;
    api::VX_SetProfileAccess("loc", &record);
    EXPECT_THAT(sentUpdates, ElementsAre(MapEntry("user_data.loc", ""),
                                         MapEntry("user_acl.loc", access("10", "0", "1")),
                                         MapEntry("user_data.loc", locationBytes)));
    EXPECT_EQ(stored(api::MyProfileUserData(), "loc"), locationBytes);
    EXPECT_EQ(stored(api::MyProfileUserAcl(), "loc"), access("10", "0", "1"));
    EXPECT_EQ(updatedEvents(), 3u);

    // Without published data only the access goes.
    sentUpdates.clear();
    api::VX_SetProfileAccess("cal", &record);
    EXPECT_THAT(sentUpdates, ElementsAre(MapEntry("user_acl.cal", access("10", "0", "1"))));
}

TEST_F(ApiProfileTest, WithoutTheProfileMapsNothingHappens) {
    api::VX_SetVariableInt64("my_profile/user_acl", 0);
    api::VX_SetVariableInt64("my_profile/user_data", 0);
    VX_USERACLDATA record;
    EXPECT_FALSE(api::VX_GetProfileAccess("loc", &record));
    api::VX_SetProfileAccess("loc", &record);
    api::VX_UpdateMySubProfile("loc", location);
    EXPECT_THAT(sentUpdates, IsEmpty());
    EXPECT_EQ(updatedEvents(), 0u);
}

TEST_F(ApiProfileTest, UpdatesReachTheClientOnlyThroughItsCommand) {
    api::VX_UnregisterFunction("Connection/SendSubProfileUpdate");
    api::VX_UpdateMySubProfile("ext", location);
    // The client is not there to send it, but the profile keeps the change.
    EXPECT_EQ(stored(api::MyProfileUserData(), "ext"), locationBytes);
    EXPECT_THAT(sentUpdates, IsEmpty());
}

} // namespace
