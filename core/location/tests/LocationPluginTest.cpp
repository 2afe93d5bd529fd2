/*
 * Drives the location plug-in from outside, through API calls, the connection variable, profile
 * data and events, and checks the mode it settles on. Each mode is checked by its effects: the
 * event log, the stored setting, whether the reporter runs, whether providers are enabled and what
 * is sent. Most tests make the plug-in first, opt the user in and then connect, since connecting
 * is when the stored mode and a manual position are weighed. Reports need fake time to pass as
 * well as a pushed fix.
 */
#include "core/location/LocationPlugin.h"
#include "core/api/ApiDistance.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiSettings.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/location/BeaconProviders.h"
#include "core/location/LocationManager.h"
#include "core/location/LocationProviders.h"
#include "core/location/TestProviders.h"
#include "core/location/tests/LocationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LocationPluginTest : public locationtest::LocationFixture {
protected:
    // Opts the signed-in user in, as opening a location control does.
    static void optIn() { api::VX_LocationOptIn(); }
    // The reporter is global to the process, so this sees one that outlived its plug-in as well.
    [[nodiscard]] static bool reporterRunning() {
        return location::LocationManagerRunning() != nullptr;
    }
    // The profile's location entry as raw bytes, built from pointer and length because the value
    // is a serialised map; empty when there is no entry.
    [[nodiscard]] static std::string myLoc() {
        const char* value = nullptr;
        std::uint32_t length = 0;
        return DataMap_GetValue(api::MyProfileUserData(), "loc", &value, &length)
                   ? std::string(value, length)
                   : std::string();
    }
};

// The whole state machine: where connecting (or connecting and then going offline) leads from
// each combination of opt-in, stored mode and manual position, what it announces and what it
// stores.
TEST_F(LocationPluginTest, ConnectionOptInStoredModeAndManualPositionDecideTheMode) {
    // With staysConnected false, the case connects and then drops the connection, and the
    // expectations hold for the state after the drop. storedAfter is the setting the next
    // connection would start from.
    struct Case {
        const char* name;
        bool staysConnected;
        bool optedIn;
        int stored;
        bool manual;
        int mode;
        std::vector<std::string> events;
        int storedAfter;
    };
    // On connecting, the mode is set before the plug-in is shown, so a stored 2 logs "mode@2" and
    // then "show@2". A mode that stays 0 logs no mode event. Stored 1 needs a manual position;
    // without one it becomes 2, and that is stored.
    const std::vector<Case> cases = {
        {"not opted in", true, false, 2, false, 0, {"show@0"}, 0},
        {"not opted in, manual position", true, false, 2, true, 0, {"show@0"}, 0},
        {"opted in, stored off", true, true, 0, false, 0, {"show@0"}, 0},
        {"stored manual without a position", true, true, 1, false, 2, {"mode@2", "show@2"}, 2},
        {"stored automatic", true, true, 2, false, 2, {"mode@2", "show@2"}, 2},
        {"stored automatic with GPS", true, true, 3, false, 3, {"mode@3", "show@3"}, 3},
        {"manual position wins", true, true, 2, true, 1, {"mode@1", "show@1"}, 1},
        {"manual position wins over off", true, true, 0, true, 1, {"mode@1", "show@1"}, 1},
        // Going offline hides first, then sets 0, and keeps the stored mode for next time.
        {"offline after automatic", false, true, 2, false, 0, {"hide@2", "mode@0"}, 2},
        {"offline after manual", false, true, 2, true, 0, {"hide@1", "mode@0"}, 1},
        {"offline, never on", false, false, 3, false, 0, {"hide@0"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new plug-in, but settings and profile belong to the fixture and carry
        // over, so opt-in, mode and position are all set again below.
        makePlugin();
        // Set up offline, so that the later change to connected is a real transition and finds
        // every input in place.
        setConnected(false);
        api::VX_SetSettingInt("location/optin", 0);
        if (c.optedIn) {
            optIn();
        }
        storeMode(c.stored);
        if (c.manual) {
            storeManualPosition(51.5F, -0.12F);
        } else {
            api::VX_UpdateMySubProfile("loc", nullptr);
        }
        events.clear();
        setConnected(true);
        if (!c.staysConnected) {
            // Drops what connecting announced. In the last case connecting without opt-in has
            // already turned the stored 3 into 0, which is why 0 is expected after the drop.
            events.clear();
            setConnected(false);
        }
        EXPECT_EQ(plugin().GetMode(), c.mode);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(storedMode(), c.storedAfter);
        EXPECT_EQ(api::VX_IsLocationPluginShown(), c.staysConnected);
        // The reporter runs in the two automatic modes alone; in mode 0 the plug-in may be shown,
        // but no position is gathered.
        const bool automatic = c.mode == 2 || c.mode == 3;
        EXPECT_EQ(reporterRunning(), automatic);
        endPlugin();
        EXPECT_FALSE(reporterRunning());
        setConnected(false);
    }
}

TEST_F(LocationPluginTest, OptInBelongsToTheUserWhoGaveIt) {
    makePlugin();
    setConnected(true);
    optIn();
    EXPECT_EQ(api::VX_GetSettingInt("location/optin", 0), 1);
    char stored[32] = {};
    (void)api::VX_GetSettingString("location/lastuser", "", stored, sizeof stored);
    EXPECT_STREQ(stored, "4242");
    EXPECT_TRUE(api::VX_IsLocationOptedIn());

    // Another user signs in on the same machine: not opted in until a control is opened.
    me = makeContact(777);
    // The opt-in setting is still 1, but the stored user is 4242 and the contact is now 777; the
    // opt-in counts only when the two agree.
    EXPECT_FALSE(api::VX_IsLocationOptedIn());
    events.clear();
    // Without a valid opt-in a request for an automatic mode is dropped whole: no mode change, no
    // event, nothing stored and no reporter.
    api::VX_SetLocationMode(2, true);
    EXPECT_EQ(plugin().GetMode(), 0);
    EXPECT_THAT(events, IsEmpty());
    EXPECT_EQ(storedMode(), 0);
    EXPECT_FALSE(reporterRunning());

    // Without an own contact the opt-in changes nobody's entry and counts for nobody.
    me = nullptr;
    optIn();
    (void)api::VX_GetSettingString("location/lastuser", "", stored, sizeof stored);
    EXPECT_STREQ(stored, "4242");
    EXPECT_FALSE(api::VX_IsLocationOptedIn());

    me = makeContact(777);
    optIn();
    EXPECT_TRUE(api::VX_IsLocationOptedIn());
    api::VX_SetLocationMode(2, true);
    EXPECT_EQ(api::VX_GetLocationMode(), 2);
    EXPECT_EQ(storedMode(), 2);
}

TEST_F(LocationPluginTest, ModeZeroAlwaysTakesEffectAndClearsThePublishedLocationOnlyOnline) {
    makePlugin();
    optIn();
    api::VX_SetLocationMode(2, false);
    ASSERT_EQ(plugin().GetMode(), 2);
    sentUpdates.clear();
    // Not connected: nothing is withdrawn.
    api::VX_SetSettingInt("location/optin", 0);
    // Switching off does not ask for an opt-in, unlike switching on, so a user whose opt-in has
    // lapsed can still leave mode 2.
    api::VX_SetLocationMode(0, true);
    EXPECT_EQ(plugin().GetMode(), 0);
    EXPECT_EQ(storedMode(), 0);
    EXPECT_THAT(sentUpdates, IsEmpty());

    optIn();
    setConnected(true);
    storeManualPosition(1.0F, 2.0F);
    // Connecting with 0 stored and no manual position left the mode at 0, so this repeats the
    // current mode. It is still carried out, and the empty value withdraws the published location.
    api::VX_SetLocationMode(0, true);
    EXPECT_THAT(sentUpdates, ElementsAre(qvtest::MapEntry("user_data.loc", "")));
}

TEST_F(LocationPluginTest, SameModeTwiceAnnouncesOnceAndKeepsOneReporter) {
    makePlugin();
    optIn();
    setConnected(true);
    events.clear();
    api::VX_SetLocationMode(2, true);
    api::VX_SetLocationMode(2, true);
    api::VX_SetLocationMode(3, true);
    // The repeated 2 is silent, while going from 2 to 3 is a change and is announced.
    EXPECT_THAT(events, ElementsAre("mode@2", "mode@3"));
    // madeCount covers the whole test and live just this moment. Together they show that going
    // from 2 to 3 kept the running reporter instead of replacing it.
    EXPECT_EQ(sources_.madeCount(), 1);
    EXPECT_EQ(sources_.live().size(), 1U);
}

TEST_F(LocationPluginTest, ProvidersComeBackOnlyAfterAMoveOfMoreThanFiveKilometres) {
    makePlugin();
    // Beacons only: a position would move the anchor by itself.
    auto provider = std::make_shared<location::TestBeaconProvider>();
    location::BeaconProviders::Instance()->Add(provider);
    optIn();
    api::VX_SetLocationMode(2, false);
    // Entering an automatic mode enables the listed providers, so the Disable calls below make a
    // later re-enabling visible.
    ASSERT_TRUE(provider->enabled);

    // The anchor starts at (0, 0). The latitude exactly 5.0 km north of it, as the distance
    // function computes it in single precision:
    float exactly = 0.0448F;
    int steps = 0;
    // Climbs one representable float at a time until the distance is no longer below 5. The step
    // limit turns an endless search into a failed assertion.
    while (api::VX_GreatCircleDistance(api::kDistanceKilometres, exactly, 0.0F, 0.0F, 0.0F) <
               5.0F &&
           steps++ < 1000000) {
        exactly = std::nextafter(exactly, 1.0F);
    }
    // The search could also step past 5.0; the boundary check below means something only if the
    // distance is exactly 5.
    ASSERT_EQ(api::VX_GreatCircleDistance(api::kDistanceKilometres, exactly, 0.0F, 0.0F, 0.0F),
              5.0F);

    provider->Disable();
    plugin().OnLocationChanged(exactly, 0.0F, 10.0F);
    EXPECT_FALSE(provider->enabled);
    // About 5.6 km from (0, 0). Had the exact 5 km step moved the anchor, this would be a move of
    // about half a kilometre and the provider would stay off.
    plugin().OnLocationChanged(0.05F, 0.0F, 10.0F);
    EXPECT_TRUE(provider->enabled);

    // The anchor moved with it: a short step from there does nothing.
    provider->Disable();
    // About 6.7 km from the first anchor but 1.1 km from the new one, so staying off proves that
    // the anchor moved.
    plugin().OnLocationChanged(0.06F, 0.0F, 10.0F);
    EXPECT_FALSE(provider->enabled);
    // Manual mode never re-enables them.
    storeManualPosition(10.0F, 10.0F);
    api::VX_SetLocationMode(1, false);
    // Thousands of kilometres away, so distance cannot be the reason that the provider stays off.
    plugin().OnLocationChanged(40.0F, 40.0F, 10.0F);
    EXPECT_FALSE(provider->enabled);
}

TEST_F(LocationPluginTest, LocationAccessKeepsTEqualToTheNegationOfB) {
    makePlugin();
    struct Case {
        std::string stored;
        std::vector<std::string> sent;
    };
    // An entry the rule does not concern; it must come through unchanged when the access is
    // written back.
    const std::string a = qvtest::MapEntry("a", "14");
    const std::vector<Case> cases = {
        {a + qvtest::MapEntry("b", "1") + qvtest::MapEntry("t", "1"),
         {qvtest::MapEntry("user_acl.loc",
                           a + qvtest::MapEntry("b", "1") + qvtest::MapEntry("t", "0"))}},
        {a + qvtest::MapEntry("b", "0") + qvtest::MapEntry("t", "0"),
         {qvtest::MapEntry("user_acl.loc",
                           a + qvtest::MapEntry("b", "0") + qvtest::MapEntry("t", "1"))}},
        // Already so: nothing is written.
        {a + qvtest::MapEntry("b", "1") + qvtest::MapEntry("t", "0"), {}},
        {a + qvtest::MapEntry("b", "0") + qvtest::MapEntry("t", "1"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        DataMapHandle* const acl = api::MyProfileUserAcl();
        ASSERT_NE(acl, nullptr);
        // Writes the entry straight into the map, so the plug-in acts when it is called below and
        // the clearing of sentUpdates comes in between.
        DataMap_SetBytes(acl, "loc", c.stored.data(), static_cast<std::uint32_t>(c.stored.size()));
        sentUpdates.clear();
        plugin().OnUserAclUpdated();
        std::vector<std::string> accessSent;
        // Just updates of the access entry are compared, so other traffic cannot decide the
        // result. For b=1 and t=1, one update with t=0 is expected.
        for (const std::string& update : sentUpdates) {
            if (update.starts_with("user_acl.loc")) {
                accessSent.push_back(update);
            }
        }
        EXPECT_EQ(accessSent, c.sent);
    }
}

TEST_F(LocationPluginTest, WindowsGetNeutralAnswersWithoutThePlugIn) {
    api::VX_SetLocationMode(2, true);
    api::VX_LocationOptIn();
    api::VX_UpdateLocationPluginState();
    EXPECT_EQ(api::VX_GetLocationMode(), 0);
    EXPECT_FALSE(api::VX_IsLocationOptedIn());
    EXPECT_FALSE(api::VX_IsLocationPluginShown());
    api::VX_DEVICEPOSITION position;
    // A value that is not 0, to show that a failed call clears the caller's record and leaves no
    // old position in it.
    position.latitude = 9;
    EXPECT_FALSE(api::VX_GetDevicePosition(&position));
    EXPECT_EQ(position.latitude, 0.0F);
    // -1 is the fallback for a missing setting: the request for mode 2 above wrote nothing.
    EXPECT_EQ(storedMode(), -1);

    // Once the plug-in went, the same.
    makePlugin();
    endPlugin();
    EXPECT_EQ(api::VX_GetLocationMode(), 0);
    EXPECT_FALSE(api::VX_IsLocationPluginShown());
}

TEST_F(LocationPluginTest, DevicePositionIsTheRunningReportersLatestFix) {
    makePlugin();
    optIn();
    setConnected(true);
    api::VX_DEVICEPOSITION position;
    // Being connected and opted in is not enough; a position needs a running reporter and then a
    // fix.
    EXPECT_FALSE(api::VX_GetDevicePosition(&position));
    api::VX_SetLocationMode(2, true);
    EXPECT_FALSE(api::VX_GetDevicePosition(&position)) << "no fix yet";
    sources_.pushToAll(53.55, 9.99, 10.0);
    ASSERT_TRUE(api::VX_GetDevicePosition(&position));
    EXPECT_FLOAT_EQ(position.latitude, 53.55F);
    EXPECT_FLOAT_EQ(position.longitude, 9.99F);
    EXPECT_EQ(position.accuracy, 10.0F);
    // Ends the reporter, and its fix goes with it: the position that was readable a moment ago is
    // gone.
    api::VX_SetLocationMode(0, true);
    EXPECT_FALSE(api::VX_GetDevicePosition(&position));
}

// Once the user chose "Disabled", no position goes out again: not on the old schedule, not
// after a reconnect.
TEST_F(LocationPluginTest, AfterDisabledNothingIsEverReported) {
    makePlugin();
    optIn();
    // Stored before connecting, so the connection itself starts the reporter in mode 2.
    storeMode(2);
    setConnected(true);
    sources_.pushToAll(53.55, 9.99, 10.0);
    passSeconds(10);
    ASSERT_EQ(plsLoc.size(), 1U);

    api::VX_SetLocationMode(0, true);
    sources_.pushToAll(53.56, 9.99, 10.0);
    // Longer than six rounds of 90 s, so a timer that survived the switch would show.
    passSeconds(600);
    setConnected(false);
    // Reconnecting reads the stored mode again, so the choice of 0 must have been stored for the
    // reporter to stay off.
    setConnected(true);
    sources_.pushToAll(53.57, 9.99, 10.0);
    passSeconds(600);
    EXPECT_EQ(plsLoc.size(), 1U);
    EXPECT_THAT(plsSubmit, IsEmpty());
    EXPECT_EQ(plugin().GetMode(), 0);
    EXPECT_TRUE(sources_.live().empty());
}

// A reconnect stops the reporter and starts one again: never two side by side.
TEST_F(LocationPluginTest, ReconnectKeepsOneReporter) {
    makePlugin();
    optIn();
    storeMode(2);
    setConnected(true);
    sources_.pushToAll(53.55, 9.99, 10.0);
    passSeconds(50);
    setConnected(false);
    setConnected(true);
    // A repeated "connected" and a direct state update must both leave the one running reporter
    // alone.
    setConnected(true);
    plugin().UpdatePluginState();
    EXPECT_EQ(sources_.live().size(), 1U);
    sources_.pushToAll(53.55, 9.99, 10.0);
    // Drops the first reporter's report from 10 s, so the counts below belong to the time after
    // the reconnect.
    plsLoc.clear();
    // The new reporter's phase: 10 s after the reconnect, then every 90 s.
    passSeconds(10);
    EXPECT_EQ(plsLoc.size(), 1U);
    // One report at 10 s and four more make five. The old reporter, had it survived, would add
    // rounds at 50, 140, 230 and 320 s.
    passSeconds(90 * 4);
    EXPECT_EQ(plsLoc.size(), 5U);
}

// Manual mode stops the device's position: the position the user chose stays in the profile.
TEST_F(LocationPluginTest, ManualModeNeverOverwritesTheManualLocation) {
    makePlugin();
    optIn();
    storeMode(2);
    setConnected(true);
    sources_.pushToAll(53.55, 9.99, 10.0);
    passSeconds(10);
    ASSERT_EQ(plsLoc.size(), 1U);

    VX_LOCATIONDATA chosen;
    // The manual flag is left out on purpose of the record's fields; sending it as a manual
    // location sets the mark, as the last checks show.
    chosen.uFlags = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude |
                    VX_LOCATIONDATA::kAccuracy | VX_LOCATIONDATA::kFriendlyName;
    chosen.latitude = 48.85F;
    chosen.longitude = 2.35F;
    chosen.accuracy = 100.0F;
    std::snprintf(chosen.szFriendlyName, sizeof chosen.szFriendlyName, "Paris");
    api::VX_SendManualLocation(&chosen);
    // Weighs the profile again: a manual position beats the stored mode 2, so the mode becomes 1
    // and the reporter stops.
    plugin().UpdatePluginState();
    ASSERT_EQ(plugin().GetMode(), 1);
    // Taken once the mode is 1 and compared byte for byte after 600 s, so any later write to the
    // entry would show.
    const std::string manual = myLoc();
    EXPECT_FALSE(reporterRunning());

    sources_.pushToAll(53.56, 9.99, 10.0);
    passSeconds(600);
    EXPECT_EQ(myLoc(), manual);
    EXPECT_EQ(plsLoc.size(), 2U) << "the device's report and the manual one only";
    VX_LOCATIONDATA read;
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &read));
    EXPECT_TRUE(read.bManualPosition);
    EXPECT_STREQ(read.szFriendlyName, "Paris");
}

TEST_F(LocationPluginTest, ActivationReenablesProvidersOnlyAfterSixMinutesWithoutALocation) {
    makePlugin();
    auto provider = std::make_shared<location::TestBeaconProvider>();
    location::BeaconProviders::Instance()->Add(provider);
    optIn();
    setConnected(true);
    api::VX_SetLocationMode(2, true);
    // Activation looks at the profile too, so an entry here would hide the effect of the elapsed
    // time.
    api::VX_UpdateMySubProfile("loc", nullptr);
    provider->Disable();

    clock_.advanceMs(360 * 1000);
    (void)api::VX_EmitEvent("system/activated", nullptr);
    EXPECT_FALSE(provider->enabled) << "exactly 360 s is not later";
    // 361 s in all. The first activation did not restart the count, or one more second would not
    // be enough.
    clock_.advanceMs(1000);
    (void)api::VX_EmitEvent("system/activated", nullptr);
    EXPECT_TRUE(provider->enabled);

    provider->Disable();
    // Past the 360 s limit again, so the location stored next is the one reason for the provider
    // to stay off.
    clock_.advanceMs(400 * 1000);
    storeManualPosition(1.0F, 1.0F);
    (void)api::VX_EmitEvent("system/activated", nullptr);
    EXPECT_FALSE(provider->enabled) << "the profile has a location";
}

TEST_F(LocationPluginTest, CheckInPublishesTheGroupsPlaceAndSaysSoInTheGroup) {
    makePlugin();
    optIn();
    setConnected(true);
    VX_GROUPDATA record;
    // Attributes 9 and 10 carry the group's place, as latitude and longitude; the flags name the
    // fields that the record fills in.
    record.uFlags = VX_GROUPDATA::kName | VX_GROUPDATA::kGroupId | VX_GROUPDATA::kAttributes9And10;
    record.szName = "Hikers";
    record.groupId = 77;
    record.fAttribute9 = 46.5F;
    record.fAttribute10 = 7.25F;
    Q::Group* const group = api::VX_CreateGroup(&record);
    // The events hand over plain pointers, so each message is retained to be read after CheckIn
    // returns and released at the end. The vectors are declared before the subscriptions that
    // refer to them and so outlive them.
    std::vector<Q::Message*> outgoing;
    std::vector<Q::Message*> received;
    std::vector<std::string> order;
    auto said = api::ScopedSubscription::Event("messages.new.outgoing", [&](void* message) {
        outgoing.push_back(api::VX_RetainMessage(static_cast<Q::Message*>(message)));
        order.push_back("outgoing");
    });
    auto fresh = api::ScopedSubscription::Event("messages.new", [&](void* message) {
        received.push_back(api::VX_RetainMessage(static_cast<Q::Message*>(message)));
        order.push_back("new");
    });
    auto complete = api::ScopedSubscription::Event("messages.new.complete",
                                                   [&] { order.push_back("complete"); });
    events.clear();

    plugin().CheckIn(group);

    EXPECT_EQ(plugin().GetMode(), 1);
    EXPECT_EQ(storedMode(), 1);
    EXPECT_THAT(events, ElementsAre("mode@1"));
    VX_LOCATIONDATA place;
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &place));
    EXPECT_TRUE(place.bManualPosition);
    EXPECT_STREQ(place.szFriendlyName, "Checked into Hikers");
    // 46.5 and 7.25 are exact in single precision, so plain equality will do.
    EXPECT_EQ(place.latitude, 46.5F);
    EXPECT_EQ(place.longitude, 7.25F);
    EXPECT_EQ(place.accuracy, 100.0F);
    ASSERT_EQ(plsLoc.size(), 1U);
    EXPECT_NE(plsLoc[0].find(qvtest::MapEntry("manual", "1")), std::string::npos);

    EXPECT_THAT(order, ElementsAre("outgoing", "new", "complete"));
    VX_MESSAGEDATA info;
    api::VX_GetMessageInfo(received.at(0), &info);
    EXPECT_STREQ(info.szType, "text/plain");
    // The text is taken with its length, not as a terminated string.
    EXPECT_EQ(std::string(info.pData, info.cbData), "Checked into Hikers");
    EXPECT_EQ(info.deliveryType, 1);
    EXPECT_TRUE(info.targetIsGroup);
    EXPECT_TRUE(info.isComplete);
    // The sent message and the one shown in the group are two messages with their own ids, not one
    // announced twice.
    EXPECT_NE(info.correlationId, api::VX_GetMessageCorrelationId(outgoing.at(0)));
    // Balances the two retains in the event handlers.
    for (Q::Message* const message : {outgoing.at(0), received.at(0)}) {
        api::VX_ReleaseMessage(message);
    }
    api::VX_ReleaseGroup(group);
}

} // namespace
