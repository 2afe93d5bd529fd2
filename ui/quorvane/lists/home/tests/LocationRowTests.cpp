/*
 * Checks the two text lines of the location row and the menu that switches location sharing. The
 * first tests call the row's static text functions directly, with hand-made records and an age
 * formatter of their own, so they need neither profile nor clock. The fixture tests go the whole
 * way: a location is stored as string keys in the user's profile, the mode is set on location_,
 * and the row combines both when it is built or updated. The mode therefore has to be set before
 * the row is constructed or update() is called.
 */
#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "ui/quorvane/lists/home/LocationListItem.h"
#include "ui/quorvane/lists/home/MnuLocation.h"

#include "core/api/ApiProfile.h"
#include "core/api/DataMapHandle.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using lists::LocationListItem;
using lists::MnuLocation;

TEST(LocationRowTextsTest, EachModeHasItsTwoLines) {
    struct Case {
        int mode;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {0, "Location Sharing Disabled", "Double click to configure"},
        {1, "Manual (Fixed Location)", "Please set your current location"},
        {2, "Location Sharing Enabled", "Scanning for local information..."},
        {3, "Location Sharing Enabled (GPS)", "Scanning for local information..."},
        {4, "Location Sharing Disabled", "Double click to configure"},
        // Unknown modes leave the texts as they were.
        {5, "before", "before too"},
        {-1, "before", "before too"},
    };
    for (const Case& c : cases) {
        // Both strings start with text that no mode produces, so an output left alone can be told
        // from one that was written.
        QString first = QStringLiteral("before");
        QString second = QStringLiteral("before too");
        LocationListItem::applyModeTexts(c.mode, first, second);
        EXPECT_EQ(first, QString::fromUtf8(c.first)) << "mode " << c.mode;
        EXPECT_EQ(second, QString::fromUtf8(c.second)) << "mode " << c.mode;
    }
}

// The flags say which fields count, so a test can leave a coordinate out although the record holds
// a zero for it.
VX_LOCATIONDATA fix(std::uint32_t flags, float latitude = 0, float longitude = 0) {
    VX_LOCATIONDATA location{};
    location.uFlags = flags;
    location.latitude = latitude;
    location.longitude = longitude;
    return location;
}

TEST(LocationRowTextsTest, TheSecondLineTellsWhereTheUserIs) {
    constexpr std::int64_t kNow = 1700000000;
    // Echoes the time it is given instead of working out an age, so the expected text shows that
    // the row hands over the time of the fix and not the seconds since.
    const auto age = [](std::int64_t time) {
        return QStringLiteral("age of ") + QString::number(time);
    };
    constexpr std::uint32_t kLatLng = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;

    // A manual position with a friendly name: the asterisk right before the name.
    VX_LOCATIONDATA manual = fix(
        kLatLng | VX_LOCATIONDATA::kFriendlyName | VX_LOCATIONDATA::kManualPosition, 51.5F, -0.25F);
    // The bit in uFlags only says that bManualPosition is filled in; the asterisk needs the value
    // itself to be true as well.
    manual.bManualPosition = true;
    std::strcpy(manual.szFriendlyName, "Home & Away");
    // The record has coordinates too, so this also shows that the name wins over them and that its
    // ampersand is not escaped.
    EXPECT_EQ(LocationListItem::locationLine(manual, kNow, age), QStringLiteral("*Home & Away"));
    // The manual flag known but false: no asterisk.
    manual.bManualPosition = false;
    EXPECT_EQ(LocationListItem::locationLine(manual, kNow, age), QStringLiteral("Home & Away"));

    // Coordinates with three decimals and two blanks between them.
    const VX_LOCATIONDATA coordinates = fix(kLatLng, 51.5F, -0.25F);
    EXPECT_EQ(LocationListItem::locationLine(coordinates, kNow, age),
              QStringLiteral("Lat: 51.500  Lng: -0.250"));
    // One coordinate alone is not shown.
    EXPECT_EQ(LocationListItem::locationLine(fix(VX_LOCATIONDATA::kLatitude, 51.5F), kNow, age),
              QString());

    // The age of the fix, from two hours on.
    VX_LOCATIONDATA timed = fix(kLatLng | VX_LOCATIONDATA::kTime, 1.0F, 2.0F);
    // One second under the limit of 7200, the coordinates stand alone. At exactly 7200 the age is
    // added, so the limit itself already counts as old.
    timed.time = static_cast<std::int32_t>(kNow - 7199);
    EXPECT_EQ(LocationListItem::locationLine(timed, kNow, age),
              QStringLiteral("Lat: 1.000  Lng: 2.000"));
    timed.time = static_cast<std::int32_t>(kNow - 7200);
    EXPECT_EQ(LocationListItem::locationLine(timed, kNow, age),
              QStringLiteral("Lat: 1.000  Lng: 2.000 (age of %1)").arg(kNow - 7200));
}

// The row on the data store's profile, with a clock the test sets.
class LocationRowTest : public hometest::HomeFixture {
protected:
    // Stores the user's location in the profile as the server keeps it.
    static void storeMyLocation(const std::vector<std::pair<const char*, const char*>>& keys) {
        // The map belongs to this function, which releases it once the profile has been updated.
        // Numbers go in as text too, so the fixture tests also cover their parsing.
        DataMapHandle* const loc = DataMap_Create();
        for (const auto& [key, value] : keys) {
            DataMap_SetString(loc, key, value);
        }
        api::VX_UpdateMySubProfile("loc", loc);
        DataMap_Release(loc);
    }

    // Ages are measured against this fixed time, so they come out the same on every run.
    qvtest::FakeClock clock_{1700000000};
};

TEST_F(LocationRowTest, TheRowReadsTheModeAndTheProfilesLocation) {
    storeMyLocation({{"lat", "48.8566"}, {"lon", "2.3522"}, {"time", "1699990000"}});
    // A complete location is in the profile by now, so the configure text can only come from the
    // mode.
    location_.mode = locationui::kModeDisabled;
    LocationListItem disabled(location_, clock_);
    EXPECT_EQ(disabled.firstLineText(), QStringLiteral("Location Sharing Disabled"));
    EXPECT_EQ(disabled.secondLineText(), QStringLiteral("Double click to configure"))
        << "a location is shown only while sharing";

    location_.mode = locationui::kModeAutomatic;
    // 48.8566 rounds to 48.857 and 2.3522 to 2.352. The age of 10000 seconds is past the 7200
    // limit, and 10000 / 3600 is about 2.8, which is shown as 3.
    const LocationListItem automatic(location_, clock_);
    EXPECT_EQ(automatic.firstLineText(), QStringLiteral("Location Sharing Enabled"));
    // 10000 seconds old: about three hours.
    EXPECT_EQ(automatic.secondLineText(), QStringLiteral("Lat: 48.857  Lng: 2.352 (3 hours ago)"));

    // Here the src key with the value "Manual" brings the asterisk, where the hand-made record
    // used bManualPosition.
    storeMyLocation({{"lat", "48.8566"}, {"lon", "2.3522"}, {"name", "Paris"}, {"src", "Manual"}});
    location_.mode = locationui::kModeManual;
    // The row built in disabled mode is used again: update() reads the mode and the profile anew,
    // so both lines change without a new row.
    disabled.update();
    EXPECT_EQ(disabled.firstLineText(), QStringLiteral("Manual (Fixed Location)"));
    EXPECT_EQ(disabled.secondLineText(), QStringLiteral("*Paris"));
    EXPECT_EQ(disabled.image(), QStringLiteral(":/images/Location01.png"));
}

TEST_F(LocationRowTest, WithoutAProfileLocationTheModesTextsStay) {
    location_.mode = locationui::kModeAutomaticGPS;
    const LocationListItem row(location_, clock_);
    EXPECT_EQ(row.firstLineText(), QStringLiteral("Location Sharing Enabled (GPS)"));
    EXPECT_EQ(row.secondLineText(), QStringLiteral("Scanning for local information..."));
}

TEST_F(LocationRowTest, TheMenuTicksTheModeOptsInAndSetsWhatIsChosen) {
    struct Case {
        int mode;
        bool enabledTicked;
        bool disabledTicked;
    };
    // Mode 1 ticks neither entry, while modes 2 and 3 share the tick on Enabled.
    for (const Case c : {Case{0, false, true}, Case{1, false, false}, Case{2, true, false},
                         Case{3, true, false}}) {
        location_.mode = c.mode;
        // The counter runs on from pass to pass, so it is read afresh right before each menu is
        // built.
        const int optIns = location_.optIns;
        const MnuLocation menu(location_);
        EXPECT_EQ(location_.optIns, optIns + 1) << "building the menu opts in";
        ASSERT_EQ(menu.items().size(), 2U);
        EXPECT_EQ(menu.items()[0].title, QStringLiteral("Enabled (Auto)"));
        EXPECT_EQ(menu.items()[0].checked, c.enabledTicked) << "mode " << c.mode;
        EXPECT_EQ(menu.items()[1].title, QStringLiteral("Disabled"));
        EXPECT_EQ(menu.items()[1].checked, c.disabledTicked) << "mode " << c.mode;
    }

    location_.setModeCalls.clear();
    MnuLocation menu(location_);
    // The last pass set the mode to 3, yet choosing Enabled asks for mode 2; the menu has no entry
    // that asks for 3.
    menu.itemClicked(menu.items()[0]);
    menu.itemClicked(menu.items()[1]);
    EXPECT_EQ(location_.setModeCalls, (std::vector<std::pair<int, bool>>{{2, true}, {0, true}}));
}

} // namespace
