/*
 * Checks the distance functions and the two country tables, one for flag cells and one for map
 * centres. Distances are first tested on bare coordinates, then through the location stored in the
 * user's profile and in a contact's data map, where missing coordinates matter. The table tests
 * look up chosen codes and then sweep every pair of capital letters, to show that both tables know
 * the same codes. Output variables are often filled with odd values beforehand, to tell a written
 * result from an untouched one.
 */
#include "core/api/ApiDistance.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "core/api/Countries.h"
#include "core/api/DataMapHandle.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using qvtest::MapEntry;

// Distances computed apart from the code under test (haversine in double precision with
// the same radii); the code works in single precision, hence the relative tolerance.
constexpr double kTolerance = 1e-4;

// Each pair is measured in both directions, since swapping the two points must not change the
// result.
TEST(GreatCircleDistanceTest, KnownDistancesInEveryUnit) {
    struct Case {
        const char* what;
        int unit;
        float lat1, lng1, lat2, lng2;
        double expected;
    };
    const std::vector<Case> cases = {
        {"quarter of the equator, km", api::kDistanceKilometres, 0, 0, 0, 90, 10018.78982847124},
        {"quarter of the equator, miles", api::kDistanceMiles, 0, 0, 0, 90, 6225.387542175903},
        {"quarter of the equator, yards", api::kDistanceYards, 0, 0, 0, 90, 10956682.155910999},
        {"quarter of the equator, metres", api::kDistanceMetres, 0, 0, 0, 90, 10018790.299710138},
        {"any other unit is metres", 7, 0, 0, 0, 90, 10018790.299710138},
        {"London to Paris", api::kDistanceKilometres, 51.5074F, -0.1278F, 48.8566F, 2.3522F,
         343.9421470346884},
        {"New York to Los Angeles", api::kDistanceKilometres, 40.7128F, -74.0060F, 34.0522F,
         -118.2437F, 3940.169227841418},
        {"Sydney to Tokyo", api::kDistanceKilometres, -33.8688F, 151.2093F, 35.6762F, 139.6503F,
         7834.613234872565},
        {"antipodes", api::kDistanceKilometres, 0, 0, 0, 180, 20037.57965694248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float there = api::VX_GreatCircleDistance(c.unit, c.lat1, c.lng1, c.lat2, c.lng2);
        const float back = api::VX_GreatCircleDistance(c.unit, c.lat2, c.lng2, c.lat1, c.lng1);
        // The tolerance scales with the distance: about 0.034 km for London to Paris, but about 2
        // km for the antipodes.
        EXPECT_NEAR(there, c.expected, c.expected * kTolerance);
        EXPECT_NEAR(back, c.expected, c.expected * kTolerance);
    }
    for (const int unit : {0, 1, 2, 3, 9}) {
        // Identical points must give exactly zero, with no tolerance, in the known units as well
        // as in an unknown one.
        EXPECT_EQ(api::VX_GreatCircleDistance(unit, 51.5F, -0.125F, 51.5F, -0.125F), 0.0F);
    }
    // Near the antipodes single precision loses a few kilometres, but rounding must not turn
    // the distance into NaN.
    for (const float lat : {0.0F, 33.3F, 45.0F, 89.9F}) {
        // Negating the latitude and going from longitude 10 to -170 gives the exact opposite
        // point, half a circumference away. The tolerance is ten times wider here, about 20 km,
        // and a NaN would fail the check because it compares as not near anything.
        const float d = api::VX_GreatCircleDistance(2, lat, 10.0F, -lat, -170.0F);
        EXPECT_NEAR(d, 20037.58, 20037.58 * 1e-3) << lat;
    }
}

// Puts locations where the distance functions look for them: the user's under the key "loc" in the
// profile data, a contact's under the same key in a map of its own.
class MyDistanceTest : public qvtest::ApiObjectsFixture {
protected:
    static void storeMine(const std::string& loc) {
        DataMap_SetBytes(api::MyProfileUserData(), "loc", loc.data(),
                         static_cast<std::uint32_t>(loc.size()));
    }
    // The caller owns the returned map and must give it back with DataMap_Release.
    static DataMapHandle* contactData(const std::string& loc) {
        DataMapHandle* map = DataMap_Create();
        DataMap_SetBytes(map, "loc", loc.data(), static_cast<std::uint32_t>(loc.size()));
        return map;
    }
};

TEST_F(MyDistanceTest, DistancesNeedBothOfTheUsersCoordinates) {
    // Starting from -1 shows that a failing call still writes 0 to the output.
    float distance = -1.0F;
    EXPECT_FALSE(api::VX_DistanceFromMyLocation(&distance, 2, 48.8566F, 2.3522F));
    EXPECT_EQ(distance, 0.0F);

    // A latitude alone is not enough for the user's own position. This is stricter than for a
    // contact, whose missing coordinate counts as 0.
    storeMine(MapEntry("lat", "51.5074"));
    distance = -1.0F;
    EXPECT_FALSE(api::VX_DistanceFromMyLocation(&distance, 2, 48.8566F, 2.3522F));
    EXPECT_EQ(distance, 0.0F);

    storeMine(MapEntry("lat", "51.5074") + MapEntry("lon", "-0.1278"));
    EXPECT_TRUE(api::VX_DistanceFromMyLocation(&distance, 2, 48.8566F, 2.3522F));
    EXPECT_NEAR(distance, 343.942, 343.942 * kTolerance);
    // The output pointer may be null when the caller just wants to know whether a distance can be
    // had.
    EXPECT_TRUE(api::VX_DistanceFromMyLocation(nullptr, 2, 48.8566F, 2.3522F));
}

TEST_F(MyDistanceTest, WithinDistanceComparesBelowTheMaximum) {
    DataMapHandle* paris = contactData(MapEntry("lat", "48.8566") + MapEntry("lon", "2.3522"));
    DataMapHandle* nowhere = contactData(MapEntry("name", "Paris"));
    // Must run before storeMine, while the profile holds no location yet.
    EXPECT_FALSE(api::VX_IsWithinDistance(paris, 2, 1000.0F)) << "no location of the user's";

    storeMine(MapEntry("lat", "51.5074") + MapEntry("lon", "-0.1278"));
    // The distance is about 343.94 km, so 344 lets it in and 343 does not. In miles, unit 0, it is
    // about 213.7, which lies between 213 and 214 in the same way.
    EXPECT_TRUE(api::VX_IsWithinDistance(paris, 2, 344.0F));
    EXPECT_FALSE(api::VX_IsWithinDistance(paris, 2, 343.0F));
    EXPECT_TRUE(api::VX_IsWithinDistance(paris, 0, 214.0F)) << "213.7 miles";
    EXPECT_FALSE(api::VX_IsWithinDistance(paris, 0, 213.0F));
    EXPECT_FALSE(api::VX_IsWithinDistance(nowhere, 2, 100000.0F)) << "the contact has no position";
    EXPECT_FALSE(api::VX_IsWithinDistance(nullptr, 2, 100000.0F));

    // One coordinate of the contact's is enough; the other counts as 0 (8.85 km away).
    DataMapHandle* latitudeOnly = contactData(MapEntry("lat", "51.5074"));
    // With longitude 0 the contact lies 0.1278 degrees east of the user. At this latitude a degree
    // of longitude is about 69.3 km, which gives the 8.85 km that 8.8 and 8.9 enclose.
    EXPECT_TRUE(api::VX_IsWithinDistance(latitudeOnly, 2, 8.9F));
    EXPECT_FALSE(api::VX_IsWithinDistance(latitudeOnly, 2, 8.8F));
    DataMap_Release(latitudeOnly);
    DataMap_Release(nowhere);
    DataMap_Release(paris);
}

TEST_F(MyDistanceTest, OnlyAMoveOfFiftyMetresIsWorthReporting) {
    EXPECT_TRUE(api::VX_ShouldUpdateLocation(51.5F, -0.125F)) << "nothing stored yet";
    // From here on the new position is compared with this one. A degree of latitude is about 111
    // km, so the moves of 0.0003 and 0.001 degrees below fall on either side of fifty metres.
    storeMine(MapEntry("lat", "51.5") + MapEntry("lon", "-0.125"));
    EXPECT_FALSE(api::VX_ShouldUpdateLocation(51.5F, -0.125F));
    EXPECT_FALSE(api::VX_ShouldUpdateLocation(51.5003F, -0.125F)) << "about 33 m";
    EXPECT_TRUE(api::VX_ShouldUpdateLocation(51.501F, -0.125F)) << "about 111 m";
}

// Filled with -1 because 0 is a valid position, that of the first cell, and so could not show that
// nothing was written.
struct Rect {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

Rect flagOf(const char* code) {
    Rect rect;
    EXPECT_TRUE(api::VX_GetFlagImageRect(code, &rect.x, &rect.y, &rect.width, &rect.height))
        << code;
    return rect;
}

// Cells are 16 pixels apart, so x is 16 times the cell number. CH and NP are narrower and sit
// inset in their cells: CH starts at 16 * 41 + 2 = 658 and is 11 wide. The last five codes have no
// cell of their own: BL shares that of FR, GG, IM and JE that of GB, and MF that of NL.
TEST(CountryTablesTest, FlagCellsOfTheSprite) {
    struct Case {
        const char* code;
        int x;
        int width;
    };
    const std::vector<Case> cases = {
        {"AD", 0, 16},        {"AN", 16 * 7, 16},      {"CH", 16 * 41 + 2, 11},
        {"FR", 16 * 72, 16},  {"GB", 16 * 74, 16},     {"GF", 16 * 77, 16},
        {"NL", 16 * 159, 16}, {"NP", 16 * 161 + 3, 9}, {"ZW", 16 * 240, 16},
        {"BL", 16 * 72, 16},  {"GG", 16 * 74, 16},     {"IM", 16 * 74, 16},
        {"JE", 16 * 74, 16},  {"MF", 16 * 159, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Rect rect = flagOf(c.code);
        EXPECT_EQ(rect.x, c.x);
        EXPECT_EQ(rect.y, 0);
        EXPECT_EQ(rect.width, c.width);
        EXPECT_EQ(rect.height, 11);
    }

    // Codes assigned after 2008, retired before, in lower case, or not codes at all.
    for (const char* code : {"BQ", "CW", "SS", "SX", "CS", "YU", "gb", "GBR", "G", ""}) {
        Rect rect;
        EXPECT_FALSE(api::VX_GetFlagImageRect(code, &rect.x, &rect.y, &rect.width, &rect.height))
            << code;
        // A code that is not found must leave the caller's x as it was.
        EXPECT_EQ(rect.x, -1);
    }
    EXPECT_FALSE(api::VX_GetFlagImageRect(nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Tries all 26 * 26 pairs of letters, so a code that is in one table but not in the other cannot
// slip through.
TEST(CountryTablesTest, BothTablesHoldTheSame246CodesIn241Cells) {
    std::set<int> cells;
    int codes = 0;
    int centres = 0;
    for (char first = 'A'; first <= 'Z'; ++first) {
        for (char second = 'A'; second <= 'Z'; ++second) {
            const char code[3] = {first, second, '\0'};
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;
            const bool hasFlag = api::VX_GetFlagImageRect(code, &x, &y, &width, &height);
            float latitude = 0;
            float longitude = 0;
            int zoom = 0;
            const bool hasCentre = api::VX_GetCountryCentre(code, &latitude, &longitude, &zoom);
            EXPECT_EQ(hasFlag, hasCentre) << code;
            if (hasFlag) {
                ++codes;
                // The integer division drops the inset of narrow flags: 658 / 16 is still cell 41.
                cells.insert(x / 16);
            }
            if (hasCentre) {
                ++centres;
                EXPECT_GE(zoom, 1) << code;
                EXPECT_LE(zoom, 14) << code;
                EXPECT_LE(std::fabs(latitude), 90.0F) << code;
                EXPECT_LE(std::fabs(longitude), 180.0F) << code;
            }
        }
    }
    EXPECT_EQ(codes, 246);
    EXPECT_EQ(centres, 246);
    // 246 codes less the five that share a cell make 241. Together with a lowest cell of 0 and a
    // highest of 240, this proves that no cell in between is unused.
    EXPECT_EQ(cells.size(), 241u);
    EXPECT_EQ(*cells.begin(), 0);
    EXPECT_EQ(*cells.rbegin(), 240);
}

TEST(CountryTablesTest, CountryCentres) {
    struct Case {
        const char* code;
        float latitude;
        float longitude;
        int zoom;
    };
    for (const Case& c : {Case{"AF", 33.939098F, 67.71F, 4}, Case{"GB", 55.378101F, -3.43597F, 4},
                          Case{"US", 37.090199F, -95.712898F, 2},
                          Case{"AU", -25.2744F, 133.775F, 2}, Case{"RU", 61.524F, 105.319F, 1}}) {
        SCOPED_TRACE(c.code);
        float latitude = 0;
        float longitude = 0;
        int zoom = 0;
        EXPECT_TRUE(api::VX_GetCountryCentre(c.code, &latitude, &longitude, &zoom));
        // Compared without tolerance: the values must come back exactly as listed, not recomputed
        // or rounded.
        EXPECT_EQ(latitude, c.latitude);
        EXPECT_EQ(longitude, c.longitude);
        EXPECT_EQ(zoom, c.zoom);
    }
    // The cast is needed because a bare nullptr has a type of its own, and the list's element type
    // could then not be deduced.
    for (const char* code : {"XX", "SS", "", static_cast<const char*>(nullptr)}) {
        float latitude = 5;
        float longitude = 5;
        int zoom = 5;
        EXPECT_FALSE(api::VX_GetCountryCentre(code, &latitude, &longitude, &zoom));
        // Unlike the flag lookup, a failed centre lookup does write its outputs, replacing the 5s
        // with 0, 0 and zoom 1.
        EXPECT_EQ(latitude, 0.0F);
        EXPECT_EQ(longitude, 0.0F);
        EXPECT_EQ(zoom, 1);
    }
}

} // namespace
