/*
 * Tests how a location travels between a VX_LOCATIONDATA record, the "loc" entry of a data map,
 * the reports to the positioning commands and a readable description. Writing and reading are
 * checked as a pair, with their range limits, text cuts and flags. The sending functions are then
 * watched in three places: the maps handed to the recorded commands, the user's own "loc" entry
 * and the update event. Time comes from a fake clock, so expected entries can be compared byte for
 * byte. Numbers have to keep their decimal point whatever the locale.
 */
#include "core/api/ApiLocation.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiProfile.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "tests/support/Bindings.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/FakeClock.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using qvtest::MapEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Appears as the text "1234567890" in each stored "time" entry.
constexpr std::int64_t kNow = 1234567890;

// Gives a missing key a text of its own, because several tests have to tell it from an entry that
// is present but empty. The string copies the bytes by length, so it does not depend on the map
// afterwards.
std::string valueOf(DataMapHandle* map, const char* key) {
    const char* value = nullptr;
    std::uint32_t length = 0;
    if (!DataMap_GetValue(map, key, &value, &length)) {
        return "(absent)";
    }
    return std::string(value, length);
}

// A map holding a "loc" entry made of the given entries (already in their binary form).
DataMapHandle* mapWithLoc(const std::string& entries) {
    // The caller owns the returned map and has to release it.
    DataMapHandle* map = DataMap_Create();
    DataMap_SetBytes(map, "loc", entries.data(), static_cast<std::uint32_t>(entries.size()));
    return map;
}

// A record with all nine flags and fields set. The coordinates are sums of powers of two, so
// floats hold them exactly and can be compared with ==. The accuracy is above the limit of 3000 on
// purpose, to show where it is lowered.
VX_LOCATIONDATA everything() {
    VX_LOCATIONDATA record;
    record.uFlags = 0x1FF;
    record.latitude = 51.5F;
    record.longitude = -0.125F;
    record.accuracy = 5000.0F;
    record.time = 42;
    record.bManualPosition = true;
    std::strcpy(record.szLocalName, "Tower Bridge");
    std::strcpy(record.szFriendlyName, "London");
    std::strcpy(record.szAreaName, "Greater London, England");
    std::strcpy(record.szCountryCode, "GB");
    return record;
}

// The user's own store, with the positioning commands of the protocol client recorded.
class ApiLocationTest : public qvtest::ApiObjectsFixture {
protected:
    ApiLocationTest() : clockBinding_(clock_), updated_("my_profile/user_data/updated") {
        // Stands in for the protocol client: the sending functions reach these two commands by
        // name. Each gets its own vector as context, so one recorder serves both.
        api::VX_RegisterFunction("Connection/PLSLoc", &record, &plsLoc);
        api::VX_RegisterFunction("Connection/PLSSubmit", &record, &plsSubmit);
    }

    // The context has to be the vector given at registration, since the cast is not checked. The
    // map is turned into text at once, so tests compare what was in it at the time of the call.
    static std::size_t record(void* context, void* argument) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            DataMap_SerialiseToString(static_cast<DataMapHandle*>(argument)));
        return 1;
    }

    [[nodiscard]] static std::string myLoc() { return valueOf(api::MyProfileUserData(), "loc"); }
    [[nodiscard]] const std::vector<void*>& updates() const { return updated_.arguments; }

    std::vector<std::string> plsLoc;
    std::vector<std::string> plsSubmit;

private:
    // Has to stay above the binding: members are built in order of declaration and destroyed in
    // reverse, so the clock exists as long as it is bound.
    qvtest::FakeClock clock_{kNow};
    qvtest::ScopedClock clockBinding_;
    qvtest::EventRecorder updated_;
};

TEST_F(ApiLocationTest, WriterStoresEveryFlaggedFieldByteForByte) {
    DataMapHandle* map = DataMap_Create();
    VX_LOCATIONDATA record = everything();
    // The last argument leaves out the time when true. With false, as here, the clock's current
    // time is written.
    api::VX_SetLocationInDataMap(map, &record, false);

    // Keys in the map's order; the record's own time (42) is never written, "now" is.
    EXPECT_EQ(valueOf(map, "loc"), MapEntry("accuracy", "3000.000000") +
                                       MapEntry("area", "Greater London, England") +
                                       MapEntry("country", "GB") + MapEntry("lat", "51.500000") +
                                       MapEntry("localname", "Tower Bridge") +
                                       MapEntry("lon", "-0.125000") + MapEntry("name", "London") +
                                       MapEntry("src", "Manual") + MapEntry("time", "1234567890"));
    EXPECT_EQ(record.accuracy, 3000.0F) << "the caller's accuracy is lowered too";
    DataMap_Release(map);
}

// Writing merges into an existing "loc". The latitude of 91 is flagged but out of range, so the
// old value stays instead of being overwritten or removed.
TEST_F(ApiLocationTest, WriterKeepsOtherKeysAndLeavesOutWhatIsOutOfRange) {
    DataMapHandle* map =
        mapWithLoc(MapEntry("extra", "x") + MapEntry("lat", "1.000000") + MapEntry("name", "Old"));
    VX_LOCATIONDATA record;
    record.uFlags =
        VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude | VX_LOCATIONDATA::kManualPosition;
    record.latitude = 91.0F;
    record.longitude = 10.0F;
    // The manual flag is set while bManualPosition is still false, which is written as "Client". A
    // source without the flag would leave the key alone.
    api::VX_SetLocationInDataMap(map, &record, true);
    EXPECT_EQ(valueOf(map, "loc"), MapEntry("extra", "x") + MapEntry("lat", "1.000000") +
                                       MapEntry("lon", "10.000000") + MapEntry("name", "Old") +
                                       MapEntry("src", "Client"));

    // Nothing flagged and no time: an empty "loc" value, not a missing one.
    DataMapHandle* empty = DataMap_Create();
    VX_LOCATIONDATA nothing;
    api::VX_SetLocationInDataMap(empty, &nothing, true);
    EXPECT_EQ(valueOf(empty, "loc"), "");

    // A null map or record just has to be tolerated.
    api::VX_SetLocationInDataMap(nullptr, &record, false);
    api::VX_SetLocationInDataMap(map, nullptr, false);
    DataMap_Release(empty);
    DataMap_Release(map);
}

TEST_F(ApiLocationTest, ReaderGivesBackWhatTheWriterWrote) {
    DataMapHandle* map = DataMap_Create();
    VX_LOCATIONDATA written = everything();
    api::VX_SetLocationInDataMap(map, &written, false);

    VX_LOCATIONDATA read;
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(map, &read));
    // All nine flags come back, the time's among them, but with the clock's time in place of the
    // record's 42.
    EXPECT_EQ(read.uFlags, 0x1FFu);
    EXPECT_EQ(read.latitude, 51.5F);
    EXPECT_EQ(read.longitude, -0.125F);
    EXPECT_EQ(read.accuracy, 3000.0F);
    EXPECT_EQ(read.time, kNow);
    EXPECT_TRUE(read.bManualPosition);
    EXPECT_STREQ(read.szLocalName, "Tower Bridge");
    EXPECT_STREQ(read.szFriendlyName, "London");
    EXPECT_STREQ(read.szAreaName, "Greater London, England");
    EXPECT_STREQ(read.szCountryCode, "GB");
    DataMap_Release(map);
}

// The flags tell which fields can be used; a value may sit in the record without its flag. The
// function returns true exactly when at least one flag is set.
TEST_F(ApiLocationTest, ReaderFlagsOnlyWhatIsPresentAndValid) {
    struct Case {
        const char* what;
        std::string loc;
        std::uint32_t flags;
    };
    const std::vector<Case> cases = {
        {"latitude out of range is stored, not flagged", MapEntry("lat", "91"), 0},
        {"longitude out of range", MapEntry("lon", "-180.5"), 0},
        {"edges are in range", MapEntry("lat", "-90") + MapEntry("lon", "180"), 0x3},
        {"accuracy", MapEntry("accuracy", "5000"), 0x4},
        {"time", MapEntry("time", "1234567890"), 0x8},
        {"empty names are not flagged", MapEntry("localname", "") + MapEntry("name", ""), 0},
        {"country XX is copied, not flagged", MapEntry("country", "XX"), 0},
        {"src Client tells nothing", MapEntry("src", "Client"), 0},
        {"src positionIF", MapEntry("src", "positionIF"), 0x100},
        {"src Manual", MapEntry("src", "Manual"), 0x100},
        {"src of another spelling", MapEntry("src", "manual"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataMapHandle* map = mapWithLoc(c.loc);
        VX_LOCATIONDATA read;
        EXPECT_EQ(api::VX_GetLocationFromDataMap(map, &read), c.flags != 0);
        EXPECT_EQ(read.uFlags, c.flags);
        DataMap_Release(map);
    }

    // Combines values that were read with and without a flag: latitude 91 and country XX are in
    // the record all the same, and the accuracy is limited to 3000 on reading as well.
    DataMapHandle* map = mapWithLoc(MapEntry("accuracy", "5000") + MapEntry("country", "XX") +
                                    MapEntry("lat", "91") + MapEntry("src", "Manual"));
    VX_LOCATIONDATA read;
    api::VX_GetLocationFromDataMap(map, &read);
    EXPECT_EQ(read.latitude, 91.0F);
    EXPECT_EQ(read.accuracy, 3000.0F);
    EXPECT_STREQ(read.szCountryCode, "XX");
    EXPECT_TRUE(read.bManualPosition);
    // The same record is read into again, so the manual mark from the first read must be reset
    // rather than left over.
    DataMap_SetString(map, "loc", "");
    api::VX_GetLocationFromDataMap(map, &read);
    EXPECT_FALSE(read.bManualPosition);
    DataMap_Release(map);
}

// The description shows the place name beside the local name, so an area beginning with the same
// name would repeat it. The cut needs a local name, a place name and an area whose first part
// equals it: "Soho, London, UK" loses "Soho, ", while "Mayfair, London" stays whole.
TEST_F(ApiLocationTest, ReaderDropsThePlaceNameFromTheAreaAfterALocalName) {
    struct Case {
        std::string loc;
        const char* area;
    };
    const std::vector<Case> cases = {
        {MapEntry("area", "Soho, London, UK") + MapEntry("localname", "Cafe") +
             MapEntry("name", "Soho"),
         "London, UK"},
        {MapEntry("area", "Soho") + MapEntry("localname", "Cafe") + MapEntry("name", "Soho"), ""},
        {MapEntry("area", "Soho, London") + MapEntry("name", "Soho"), "Soho, London"},
        {MapEntry("area", "Mayfair, London") + MapEntry("localname", "Cafe") +
             MapEntry("name", "Soho"),
         "Mayfair, London"},
        {MapEntry("area", "Soho, London") + MapEntry("localname", "Cafe"), "Soho, London"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        DataMapHandle* map = mapWithLoc(c.loc);
        VX_LOCATIONDATA read;
        api::VX_GetLocationFromDataMap(map, &read);
        EXPECT_STREQ(read.szAreaName, c.area);
        // If nothing is left of the area, as with "Soho" alone, its flag stays off too.
        EXPECT_EQ((read.uFlags & VX_LOCATIONDATA::kAreaName) != 0, c.area[0] != '\0');
        DataMap_Release(map);
    }
}

TEST_F(ApiLocationTest, ReaderCutsTextsInsideTheirFields) {
    std::string twoByteLetters;
    for (int i = 0; i < 150; ++i) {
        // One letter of two bytes in UTF-8, so 150 of them make 300 bytes, more than the field
        // takes.
        twoByteLetters += "\xC3\xA9";
    }
    DataMapHandle* map =
        mapWithLoc(MapEntry("country", "ABCDEFGHIJ") + MapEntry("localname", twoByteLetters) +
                   MapEntry("name", std::string(500, 'n')));
    VX_LOCATIONDATA read;
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(map, &read));
    // Seven of the ten letters fit, followed by the terminating zero.
    EXPECT_STREQ(read.szCountryCode, "ABCDEFG");
    EXPECT_EQ(std::string(read.szFriendlyName), std::string(179, 'n'));
    // 179 bytes would split a letter; 178 keep whole letters.
    EXPECT_EQ(std::string(read.szLocalName), twoByteLetters.substr(0, 178));
    DataMap_Release(map);
}

TEST_F(ApiLocationTest, ReaderWithoutALocationZeroesTheRecord) {
    DataMapHandle* noLoc = DataMap_Create();
    DataMap_SetString(noLoc, "ext", "x");
    DataMapHandle* emptyLoc = mapWithLoc("");
    for (DataMapHandle* map : {noLoc, emptyLoc, static_cast<DataMapHandle*>(nullptr)}) {
        // Starts from a full record, so that anything the reader fails to reset would show.
        VX_LOCATIONDATA read = everything();
        EXPECT_FALSE(api::VX_GetLocationFromDataMap(map, &read));
        EXPECT_EQ(read.uFlags, 0u);
        EXPECT_EQ(read.latitude, 0.0F);
        EXPECT_STREQ(read.szLocalName, "");
    }
    EXPECT_FALSE(api::VX_GetLocationFromDataMap(noLoc, nullptr));
    DataMap_Release(noLoc);
    DataMap_Release(emptyLoc);
}

TEST_F(ApiLocationTest, ContactLocationIsReadFromItsUserData) {
    Q::Contact* contact = makeContact(7);
    VX_LOCATIONDATA read;
    EXPECT_FALSE(api::VX_GetContactLocation(contact, &read)) << "no user data";
    DataMapHandle* data = mapWithLoc(MapEntry("lat", "10.5") + MapEntry("lon", "20.25"));
    contact->setUserData(data);
    // The contact keeps the map alive by itself, so the test can give up its reference before
    // reading.
    DataMap_Release(data);
    ASSERT_TRUE(api::VX_GetContactLocation(contact, &read));
    EXPECT_EQ(read.uFlags, 0x3u);
    EXPECT_EQ(read.latitude, 10.5F);
    EXPECT_EQ(read.longitude, 20.25F);
    EXPECT_FALSE(api::VX_GetContactLocation(nullptr, &read));
}

TEST_F(ApiLocationTest, SendLocationReportsAndStoresButDoesNotPublish) {
    // The position goes out under "acc", "lat" and "lng" but is stored under "accuracy", "lat" and
    // "lon"; the two sets of keys must not be mixed up. 48.8566 prints as 48.856602 because that
    // is the nearest float.
    api::VX_SendLocation(48.8566F, 2.3522F, 25.0F);
    EXPECT_THAT(plsLoc, ElementsAre(MapEntry("acc", "25.000000") + MapEntry("lat", "48.856602") +
                                    MapEntry("lng", "2.352200")));
    EXPECT_EQ(myLoc(), MapEntry("accuracy", "25.000000") + MapEntry("lat", "48.856602") +
                           MapEntry("lon", "2.352200") + MapEntry("time", "1234567890"));
    EXPECT_THAT(updates(), ElementsAre(nullptr));
    EXPECT_THAT(sentUpdates, IsEmpty()) << "not published as a sub-profile";

    // The edges of the ranges are reported.
    api::VX_SendLocation(-90.0F, 180.0F, 9999.0F);
    EXPECT_EQ(plsLoc.size(), 2u);
}

// Accuracy has to be above 0 and below 10000: 9999 was accepted above, 0 and 10000 are refused
// here. A refused position is neither reported nor stored, and raises no event.
TEST_F(ApiLocationTest, SendLocationRefusesPositionsOutOfRange) {
    struct Case {
        float latitude;
        float longitude;
        float accuracy;
    };
    // NAN compares false with everything, so it is refused only if the check demands a value
    // inside the range instead of looking for one outside.
    for (const Case& c :
         {Case{10, 10, 0}, Case{10, 10, 10000}, Case{10, 10, -5}, Case{90.5F, 10, 10},
          Case{-90.5F, 10, 10}, Case{10, 180.5F, 10}, Case{10, -180.5F, 10}, Case{NAN, 10, 10}}) {
        api::VX_SendLocation(c.latitude, c.longitude, c.accuracy);
    }
    EXPECT_THAT(plsLoc, IsEmpty());
    EXPECT_THAT(updates(), IsEmpty());
    EXPECT_EQ(myLoc(), "(absent)");
}

TEST_F(ApiLocationTest, ManualLocationIsReportedAndStoredAsManual) {
    VX_LOCATIONDATA record = everything();
    // 0x27 stands for latitude, longitude, accuracy and place name (1 + 2 + 4 + 0x20). Neither the
    // manual flag nor the time flag is given, yet both entries are in the stored location.
    record.uFlags = 0x27 | VX_LOCATIONDATA::kCountryCode | VX_LOCATIONDATA::kLocalName;
    record.latitude = 48.8566F;
    record.longitude = 2.3522F;
    record.accuracy = 100.0F;
    std::strcpy(record.szFriendlyName, "Cafe");
    std::strcpy(record.szCountryCode, "FR");
    api::VX_SendManualLocation(&record);

    EXPECT_THAT(plsLoc, ElementsAre(MapEntry("acc", "100.000000") + MapEntry("country", "FR") +
                                    MapEntry("lat", "48.856602") + MapEntry("lng", "2.352200") +
                                    MapEntry("manual", "1") + MapEntry("name", "Cafe")));
    // The local name is not part of a manual location.
    EXPECT_EQ(myLoc(), MapEntry("accuracy", "100.000000") + MapEntry("country", "FR") +
                           MapEntry("lat", "48.856602") + MapEntry("lon", "2.352200") +
                           MapEntry("name", "Cafe") + MapEntry("src", "Manual") +
                           MapEntry("time", "1234567890"));
    EXPECT_EQ(updates().size(), 1u);

    // Without the whole position only the marker and the names go out.
    record.uFlags = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kFriendlyName;
    api::VX_SendManualLocation(&record);
    EXPECT_EQ(plsLoc.back(), MapEntry("manual", "1") + MapEntry("name", "Cafe"));
    api::VX_SendManualLocation(nullptr);
    EXPECT_EQ(plsLoc.size(), 2u);
}

TEST_F(ApiLocationTest, WiFiSubmissionCarriesTheBeaconAndAValidPosition) {
    const std::string beacon =
        MapEntry("Beacon0", MapEntry("id", "w001122334455") + MapEntry("sig", "-110") +
                                MapEntry("type", "WiFi"));
    // The id gets a "w" in front and the signal strength is a fixed text. The valid position
    // travels in the same submission and is stored as the user's own, without a separate plain
    // report.
    api::VX_SubmitWiFiLocation("001122334455", 48.8566F, 2.3522F, 25.0F);
    EXPECT_THAT(plsSubmit, ElementsAre(beacon +
                                       MapEntry("Loc0", MapEntry("acc", "25.000000") +
                                                            MapEntry("lat", "48.856602") +
                                                            MapEntry("lng", "2.352200") +
                                                            MapEntry("type", "iPhoneCombo")) +
                                       MapEntry("v", "1")));
    EXPECT_EQ(myLoc(), MapEntry("accuracy", "25.000000") + MapEntry("lat", "48.856602") +
                           MapEntry("lon", "2.352200") + MapEntry("time", "1234567890"));
    EXPECT_EQ(updates().size(), 1u);

    // A position that fails the checks stays out; the beacon still goes.
    api::VX_SubmitWiFiLocation("001122334455", 48.8566F, 2.3522F, 0.0F);
    EXPECT_EQ(plsSubmit.back(), beacon + MapEntry("v", "1"));
    EXPECT_EQ(updates().size(), 1u);

    // Not an access point of 12 characters: a plain position report.
    api::VX_SubmitWiFiLocation("00112233445", 1.0F, 2.0F, 3.0F);
    api::VX_SubmitWiFiLocation(nullptr, 1.0F, 2.0F, 3.0F);
    EXPECT_EQ(plsSubmit.size(), 2u);
    EXPECT_EQ(plsLoc.size(), 2u);
}

TEST_F(ApiLocationTest, ClearingWithdrawsThePublishedLocation) {
    DataMapHandle* loc = DataMap_Create();
    DataMap_SetString(loc, "lat", "1.000000");
    // Publishes a location first, so that there is something to withdraw.
    api::VX_UpdateMySubProfile("loc", loc);
    DataMap_Release(loc);
    api::VX_ClearMyLocation();
    EXPECT_EQ(sentUpdates.back(), MapEntry("user_data.loc", ""));
    // The entry is emptied, not removed: a missing one would read "(absent)".
    EXPECT_EQ(myLoc(), "");

    api::VX_SendPLSLoc(nullptr);
    api::VX_SendPLSSubmit(nullptr);
    EXPECT_THAT(plsLoc, IsEmpty());
    EXPECT_THAT(plsSubmit, IsEmpty());
}

// Asks for the size first and then fills a buffer of just that size. The size includes the
// terminating zero, which pop_back removes; an empty text therefore needs 1, and pop_back has a
// character to take.
std::string formatted(const VX_LOCATIONDATA& record) {
    const std::size_t needed = api::VX_FormatLocationText(&record, nullptr, 0);
    std::string text(needed, 'x');
    EXPECT_EQ(api::VX_FormatLocationText(&record, text.data(), text.size()), needed);
    text.pop_back();
    return text;
}

// Names come first: local name, then the place, then the area. The country is named only when
// there is no area, and the coordinates only when local name, place and area are all missing. Half
// a position gives no text.
TEST_F(ApiLocationTest, DescriptionNamesThePlaceOrElseTheCoordinates) {
    struct Case {
        std::uint32_t flags;
        bool manual;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0x1FF, true, "location is manual\r\nTower Bridge (near London), Greater London, England"},
        {0x1FF & ~0x100u, true, "Tower Bridge (near London), Greater London, England"},
        {0x100, false, ""},
        {0x20 | 0x80, false, "London, country-gb"},
        {0x80, false, "country-gb"},
        {0x10 | 0x40 | 0x80, false, "Tower Bridge, Greater London, England"},
        {0x3, false, " lat (abbrev): 51.500  lng (abbrev): -0.125"},
        {0x3 | 0x80, false, "country-gb lat (abbrev): 51.500  lng (abbrev): -0.125"},
        {0x1, false, ""},
        {0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VX_LOCATIONDATA record = everything();
        record.uFlags = c.flags;
        record.bManualPosition = c.manual;
        EXPECT_EQ(formatted(record), c.text);
    }

    VX_LOCATIONDATA record = everything();
    char small[8] = "keep";
    // A buffer that is too small is left untouched instead of getting part of the text; the
    // returned size tells the caller what to allocate.
    EXPECT_GT(api::VX_FormatLocationText(&record, small, sizeof small), sizeof small);
    EXPECT_STREQ(small, "keep");
    EXPECT_EQ(api::VX_FormatLocationText(nullptr, small, sizeof small), 0u);
}

TEST_F(ApiLocationTest, TextToFloatReadsLikeAtofInTheCLocale) {
    // Leading space, sign and exponent are read, and reading stops at the "x": 1.5 times 10 to the
    // power of 2 is 150.
    EXPECT_EQ(api::VX_StringToFloat(" +1.5e2xyz"), 150.0F);
    EXPECT_EQ(api::VX_StringToFloat("-0.125"), -0.125F);
    EXPECT_EQ(api::VX_StringToFloat("abc"), 0.0F);
    EXPECT_EQ(api::VX_StringToFloat(""), 0.0F);
    EXPECT_EQ(api::VX_StringToFloat(nullptr), 0.0F);
    // The value is far beyond the float range of about 3.4e38, so it becomes infinity with its
    // sign.
    EXPECT_EQ(api::VX_StringToFloat("1e99"), INFINITY);
    EXPECT_EQ(api::VX_StringToFloat("-1e99"), -INFINITY);

    // An array rather than a literal, because the function edits the text in place.
    char text[] = "3.5";
    api::VX_FixDecimalPoint(text);
    EXPECT_STREQ(text, "3.5") << "nothing to change in the C locale";
    api::VX_FixDecimalPoint(nullptr);
}

TEST_F(ApiLocationTest, NumbersKeepTheirPointUnderACommaLocale) {
    // Has to stay alive to the end of the test, as the checks below depend on the locale.
    const qvtest::CommaLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    api::VX_SendLocation(48.8566F, 2.3522F, 25.5F);
    EXPECT_EQ(plsLoc.back(), MapEntry("acc", "25.500000") + MapEntry("lat", "48.856602") +
                                 MapEntry("lng", "2.352200"));
    VX_LOCATIONDATA read;
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &read));
    // Comparing exactly works after the trip through text: floats near 48 are about 0.000004
    // apart, so six decimals are enough to get the same one back.
    EXPECT_EQ(read.latitude, 48.8566F);
    EXPECT_EQ(read.accuracy, 25.5F);
    EXPECT_EQ(api::VX_StringToFloat("3.25"), 3.25F);
    EXPECT_EQ(formatted(read), " lat (abbrev): 48.857  lng (abbrev): 2.352");

    char text[32] = {};
    std::snprintf(text, sizeof text, "%.2f;%.1f", 3.25, 1.5);
    // Makes sure that the locale really produced commas; otherwise the check after the conversion
    // would prove nothing.
    ASSERT_STREQ(text, "3,25;1,5");
    api::VX_FixDecimalPoint(text);
    // Both commas are replaced, so a text may hold more than one number.
    EXPECT_STREQ(text, "3.25;1.5");
}

} // namespace
