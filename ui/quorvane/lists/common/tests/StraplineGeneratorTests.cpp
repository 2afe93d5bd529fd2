/*
 * Checks which strapline items the generator appends for contacts and groups, with the text,
 * picture, importance, tint and side of each. The fixture makes contacts and groups in a test data
 * store; the tests change their fields, the user's own settings or location, build a strapline for
 * a list context and compare its items, mainly through itemIs. Unread counts come from a fake
 * keeper that lives as long as the process, so the fixture clears and binds it before a test and
 * unbinds it afterwards. Items are looked up by index, so the order in which they are appended is
 * tested too.
 */
#include "ui/quorvane/lists/common/StraplineGenerator.h"
#include "ui/quorvane/lists/common/VXStrapline.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/api/UnreadCountKeeper.h"
#include "tests/support/TestApplication.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/LocationIcons.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>

namespace {

using lists::StraplineGenerator;
using lists::VXStrapline;
using lists::VXStraplineItem;
namespace context = lists::strapline_context;

// The texts and pictures a test expects of one item; the picture by its resource name.
struct Expected {
    QString text;
    // Null means that the item must carry no picture, not that its picture is ignored.
    const char* image = nullptr;
    int importance = 0;
    // The two defaults describe a tinted item on the left, so a case can stop after the importance
    // unless it differs.
    bool colorize = true;
    bool rightAlign = false;
};

std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << '"' << e.text.toStdString() << "\" " << (e.image ? e.image : "(none)")
               << " importance " << e.importance << (e.colorize ? "" : " plain")
               << (e.rightAlign ? " right" : "");
}

QImage named(const char* name) {
    return ui::ImageUtilities::imageNamed(QString::fromLatin1(name), true);
}

::testing::AssertionResult itemIs(const VXStraplineItem& item, const Expected& expected) {
    const QImage image = expected.image != nullptr ? named(expected.image) : QImage();
    // Two null images compare equal, so without this check a missing resource would match an item
    // that has no picture.
    if (expected.image != nullptr && image.isNull()) {
        return ::testing::AssertionFailure() << "no picture " << expected.image;
    }
    // Pictures are compared by content, so the item need not share the very image loaded here.
    if (item.text != expected.text || item.image != image ||
        item.importance != expected.importance || item.colorizeImage != expected.colorize ||
        item.rightAlign != expected.rightAlign) {
        return ::testing::AssertionFailure()
               << "item \"" << item.text.toStdString() << "\" importance " << item.importance
               << (item.colorizeImage ? "" : " plain") << (item.rightAlign ? " right" : "")
               << (item.image == image ? "" : " with another picture") << ", expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

// Counts that the test sets, read through the api layer as the lists read them.
class FakeUnreadCounts final : public api::UnreadCountKeeper {
public:
    // One instance serves all tests of the process, so counts set by one test stay until the
    // fixture's constructor clears them.
    static FakeUnreadCounts& instance() {
        static FakeUnreadCounts counts;
        return counts;
    }
    void OnNewMessage(Q::Message* /*message*/) override {}
    int UnreadCount(Q::Contactable* partner, bool /*isGroup*/) override {
        // A lookup with find adds no entry for a partner that was merely asked about; such a
        // partner has 0 unread messages.
        const auto found = counts.find(partner);
        return found == counts.end() ? 0 : found->second;
    }
    // Keyed by address, for contacts and groups alike. The addresses mean nothing once the fixture
    // has released its objects.
    std::map<Q::Contactable*, int> counts;
};

// A data store of the test's own, with the user's own account as every contact's service.
class StraplineGeneratorTest : public qvtest::StoreFixture {
protected:
    StraplineGeneratorTest() {
        qvtest::testApplication<QGuiApplication>();
        FakeUnreadCounts::instance().counts.clear();
        api::BindUnreadCountKeeper(
            []() -> api::UnreadCountKeeper* { return &FakeUnreadCounts::instance(); });
        service_ = api::VX_GetMyService();
    }

    // Gives back what the test made while the base fixture still exists, as its destructor runs
    // after this one. Contacts go before the service they were set to, and the keeper is unbound
    // last.
    ~StraplineGeneratorTest() override {
        for (Q::Contact* contact : contacts_) {
            api::VX_ReleaseContact(contact);
        }
        for (Q::Group* group : groups_) {
            api::VX_ReleaseGroup(group);
        }
        api::VX_ReleaseService(service_);
        api::BindUnreadCountKeeper(nullptr);
    }

    // An online PC user at level 0 with no location.
    Q::Contact* contact() {
        Q::Contact* made = api::VX_CreateContact(nullptr);
        // The size is read before the contact is added, so the ids within one test run 100, 101,
        // 102 and stay distinct.
        made->id = static_cast<long long>(contacts_.size()) + 100;
        // The rank item depends on this: a contact on another service gets none.
        made->setService(service_);
        made->onlineStatus = 1;
        made->deviceType = 2;
        contacts_.push_back(made);
        return made;
    }

    Q::Group* group(long long id) {
        // Tests must not release the group themselves, since the destructor does so for each entry
        // in the list.
        Q::Group* made = api::VX_GetGroup(id, true);
        groups_.push_back(made);
        return made;
    }

    static void locate(Q::Contact* contact, VX_LOCATIONDATA record) {
        DataMapHandle* map = DataMap_Create();
        api::VX_SetLocationInDataMap(map, &record, true);
        // The local hold on the map ends right after this, yet the location must stay readable
        // through the contact, because straplines are built later.
        contact->setUserData(map);
        DataMap_Release(map);
    }

    static VX_LOCATIONDATA at(float latitude, float longitude) {
        VX_LOCATIONDATA record;
        // The flags tell which fields of the record count; a coordinate without its flag would be
        // taken as absent.
        record.uFlags = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;
        record.latitude = latitude;
        record.longitude = longitude;
        return record;
    }

    static VX_LOCATIONDATA place(const char* name, const char* country) {
        VX_LOCATIONDATA record;
        record.uFlags = VX_LOCATIONDATA::kFriendlyName;
        std::strcpy(record.szFriendlyName, name);
        if (country != nullptr) {
            // The flag is set together with the code, so a null country leaves a record that
            // claims no country.
            record.uFlags |= VX_LOCATIONDATA::kCountryCode;
            std::strcpy(record.szCountryCode, country);
        }
        return record;
    }

    static VXStrapline contactStrapline(Q::Contact* contact, int ctx = context::kContactListCell) {
        VXStrapline strapline;
        // The generator appends to what it is given, so a fresh strapline is needed for the
        // indices in the tests to start at 0.
        StraplineGenerator::appendContactableInfo(contact, strapline, ctx);
        return strapline;
    }

    static VXStrapline groupStrapline(Q::Group* group, int ctx) {
        VXStrapline strapline;
        StraplineGenerator::appendContactableInfo(group, strapline, ctx);
        return strapline;
    }

    ServiceHandle* service_ = nullptr;
    std::vector<Q::Contact*> contacts_;
    std::vector<Q::Group*> groups_;
};

// Kilometres along a meridian from the equator, in degrees.
float northOf(double kilometres) {
    // An arc divided by the radius gives the angle in radians, which is then turned into degrees:
    // 3.24 km becomes about 0.0291 degrees. With the user at 0, 0 and the longitude unchanged, the
    // latitude alone makes up the distance.
    return static_cast<float>(kilometres / 6378.1597 * 180.0 / 3.14159265358979);
}

TEST_F(StraplineGeneratorTest, OnlinePlainUserHasDeviceAndRankOnly) {
    const VXStrapline strapline = contactStrapline(contact());
    // An assertion rather than an expectation, as the test must stop here before it indexes items
    // that are not there.
    ASSERT_EQ(strapline.items.size(), 2U);
    EXPECT_TRUE(itemIs(strapline.items[0], {"PC", "inline_pc", 0}));
    EXPECT_TRUE(itemIs(strapline.items[1], {"Level 0", "inline_reputation_outline", 300}));
}

// The items are not sorted by importance: status 400 comes first, then device 0, then rank 300. A
// status number without a text, such as 100, adds no item, which leaves device and rank.
TEST_F(StraplineGeneratorTest, AwayUserShowsStatusBeforeDevice) {
    Q::Contact* away = contact();
    away->onlineStatus = 2;
    Q::Contact* unknown = contact();
    unknown->onlineStatus = 100;
    const VXStrapline strapline = contactStrapline(away);
    ASSERT_EQ(strapline.items.size(), 3U);
    EXPECT_TRUE(itemIs(strapline.items[0], {"Away", "inline_time", 400}));
    EXPECT_EQ(contactStrapline(unknown).items.size(), 2U);
}

TEST_F(StraplineGeneratorTest, DeviceTypesNameAndPicture) {
    // Types 0 and 11 have no name of their own and get the same item as type 8.
    const std::vector<std::pair<int, Expected>> cases = {
        {1, {"Bot", "inline_cogs12px", 0}},     {2, {"PC", "inline_pc", 0}},
        {3, {"Mobile", "inline_phone", 0}},     {4, {"Mac", "inline_pc", 0}},
        {8, {"Quorvane", "inline_service", 0}}, {10, {"BlackBerry", "inline_phone", 0}},
        {0, {"Quorvane", "inline_service", 0}}, {11, {"Quorvane", "inline_service", 0}},
    };
    for (const auto& [type, expected] : cases) {
        // The contact is online, with no location and no unread messages, so nothing precedes the
        // device and it is item 0.
        Q::Contact* user = contact();
        user->deviceType = type;
        EXPECT_TRUE(itemIs(contactStrapline(user).items[0], expected)) << "device type " << type;
    }
}

struct RankCase {
    int privileges;
    // The user's own privileges, which decide whether a pest is shown as one.
    int myPrivileges;
    std::uint64_t reputation;
    Expected expected;
};

// Pairs of bits show which mark wins: staff and agent each replace VIP, and staff replaces pest.
// The levels fit thresholds that double from 100 points at level 1, giving 400 for level 3, 12800
// for level 8 and 51200 for level 10. The values one point below, 12799 and 51199, pin the edges
// where both level and picture change.
TEST_F(StraplineGeneratorTest, RankMarksLaterRulesWin) {
    const std::vector<RankCase> cases = {
        {0x1000 | 0x200000, 0, 0, {"Staff", "inline_staff", 300}},
        {0x10000000 | 0x200000, 0, 0, {"Agent", "inline_info", 300}},
        {0x200000, 0, 0, {"VIP", "inline_vip", 300}},
        // Pests are shown as such only to VIPs and staff; level 3 begins at 400 points.
        {0x40000, 0x200000, 400, {"Pest (L3)", "inline_pest", 300}},
        {0x40000, 0x1000, 400, {"Pest (L3)", "inline_pest", 300}},
        {0x40000, 0x80000, 400, {"Level 3", "inline_reputation_outline", 300}},
        {0x40000 | 0x1000, 0x1000, 400, {"Staff", "inline_staff", 300}},
        // Without a mark, the points choose the picture.
        {0, 0, 51200, {"Level 10", "inline_vip", 300}},
        {0, 0, 51199, {"Level 9", "inline_vip_outline", 300}},
        {0, 0, 12800, {"Level 8", "inline_vip_outline", 300}},
        {0x100000, 0, 12799, {"Level 7", "inline_reputation", 300}},
        {0, 0, 100, {"Level 1", "inline_reputation_outline", 300}},
    };
    for (const RankCase& c : cases) {
        // Set anew for each case before the strapline is built, since the variable keeps the value
        // of the case before.
        api::VX_SetVariableInt("my_profile/privileges", c.myPrivileges);
        Q::Contact* user = contact();
        user->privileges = c.privileges;
        user->reputation = c.reputation;
        const VXStrapline strapline = contactStrapline(user);
        ASSERT_EQ(strapline.items.size(), 2U);
        EXPECT_TRUE(itemIs(strapline.items[1], c.expected))
            << "privileges " << c.privileges << ", mine " << c.myPrivileges;
    }
}

// The same contact gives three results: the rank on the right in a row, on the left in a cell, and
// no rank in the context without it, where the device alone remains.
TEST_F(StraplineGeneratorTest, RankByContextAndService) {
    Q::Contact* user = contact();
    EXPECT_TRUE(contactStrapline(user, context::kContactListRow).items[1].rightAlign);
    EXPECT_FALSE(contactStrapline(user, context::kContactListCell).items[1].rightAlign);
    EXPECT_EQ(contactStrapline(user, context::kContactListCellWithoutRank).items.size(), 1U);

    // A contact of another network's account has no rank.
    VX_SERVICETYPEDATA typeRecord;
    ServiceTypeHandle* type = api::VX_CreateServiceType(&typeRecord);
    VX_SERVICEDATA serviceRecord;
    // Marks the service type as the field of the record that is filled in.
    serviceRecord.uFlags = VX_SERVICEDATA::kServiceType;
    serviceRecord.hServiceType = type;
    ServiceHandle* other = api::VX_CreateService(&serviceRecord);
    user->setService(other);
    EXPECT_EQ(contactStrapline(user).items.size(), 1U);
    // The contact lives until the fixture's destructor, so it must let go of this service before
    // the service is released.
    user->setService(nullptr);
    api::VX_ReleaseService(other);
    api::VX_ReleaseServiceType(type);
}

TEST_F(StraplineGeneratorTest, DistanceInTheChosenUnit) {
    // A distance needs both ends, so the user's own location has to be known before the straplines
    // are built.
    api::VX_SendLocation(0.0F, 0.0F, 10.0F);
    struct DistanceCase {
        double kilometres;
        const char* metric;
        const char* imperial;
    };
    // 0.3 km is below one half in either unit. 3.24 km is 2.01 miles, and both are written with
    // one decimal. 12.6 km is rounded to a whole 13, while the same way in miles, 7.83, still
    // keeps its decimal.
    const std::vector<DistanceCase> cases = {
        {0.3, "<0.5 km", "<0.5 miles"},
        {3.24, "3.2 km", "2.0 miles"},
        {12.6, "13 km", "7.8 miles"},
    };
    for (const bool metric : {true, false}) {
        api::VX_SetSettingInt("Display/UseMetricUnits", metric ? 1 : 0);
        for (const DistanceCase& c : cases) {
            Q::Contact* user = contact();
            locate(user, at(northOf(c.kilometres), 0.0F));
            const VXStrapline strapline = contactStrapline(user);
            // The location comes before the device and the rank.
            ASSERT_EQ(strapline.items.size(), 3U);
            EXPECT_TRUE(itemIs(strapline.items[0],
                               {metric ? c.metric : c.imperial, "inline_location", 200}))
                << c.kilometres << " km";
        }
    }
}

// The order of the parts matters: the first one relies on the user's own location being unknown,
// and the second sends it.
TEST_F(StraplineGeneratorTest, PlaceNameWhenNoDistanceCanBeWritten) {
    // No own location yet: the place name stands in, with the country's flag untinted.
    Q::Contact* located = contact();
    VX_LOCATIONDATA record = place("London", "GB");
    // Added to the flags that are already there, so the record has a name, a country and
    // coordinates. The name is still chosen, because the distance lacks its other end.
    record.uFlags |= VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;
    record.latitude = 51.5F;
    locate(located, record);
    VXStrapline strapline = contactStrapline(located);
    ASSERT_EQ(strapline.items.size(), 3U);
    // Makes sure that the flag exists, as the comparison below would also hold for two null
    // images. The flag comes from LocationIcons, so itemIs, which loads pictures by resource name,
    // cannot check it.
    ASSERT_FALSE(ui::LocationIcons::flagImage("GB").isNull());
    EXPECT_EQ(strapline.items[0].text, QStringLiteral("London"));
    EXPECT_EQ(strapline.items[0].image, ui::LocationIcons::flagImage("GB"));
    EXPECT_FALSE(strapline.items[0].colorizeImage);

    // Own location known, but the record has no coordinates; no country: the pin.
    api::VX_SendLocation(0.0F, 0.0F, 10.0F);
    Q::Contact* placeOnly = contact();
    locate(placeOnly, place("Springfield", nullptr));
    EXPECT_TRUE(
        itemIs(contactStrapline(placeOnly).items[0], {"Springfield", "inline_location", 200}));

    // A record with neither: no location item.
    Q::Contact* areaOnly = contact();
    VX_LOCATIONDATA area;
    area.uFlags = VX_LOCATIONDATA::kAreaName;
    std::strcpy(area.szAreaName, "Somewhere");
    locate(areaOnly, area);
    // An area name alone is not used as a place name, which leaves device and rank.
    EXPECT_EQ(contactStrapline(areaOnly).items.size(), 2U);
}

TEST_F(StraplineGeneratorTest, UnreadItemComesFirstOutsideTheConversationList) {
    Q::Contact* user = contact();
    Q::Group* room = group(7);
    // Replaces the whole map, so these two partners are the only ones with unread messages.
    FakeUnreadCounts::instance().counts = {{user, 3}, {room, 12}};
    EXPECT_TRUE(itemIs(contactStrapline(user).items[0],
                       {"3 new", "inline_envelope", 400, /*colorize=*/false}));
    EXPECT_TRUE(itemIs(groupStrapline(room, context::kGroupList).items[0],
                       {"12 new", "inline_envelope", 400, false}));
    // The room still has 12 unread messages here; the single item is its member count.
    EXPECT_EQ(groupStrapline(room, context::kConversationList).items.size(), 1U);
}

// The conversation list shows the member count alone. The group list adds the mute and tier
// pictures, with the tier on the right, while a contact list cell keeps the tier on the left.
TEST_F(StraplineGeneratorTest, GroupItemsByContext) {
    // The id needs more than 32 bits, so a narrower type on the way would change it.
    Q::Group* room = group(0x123456789ALL);
    room->setReportedMemberCount(42);
    room->userSettings = 1;
    room->attribute11 = 2;

    const VXStrapline conversation = groupStrapline(room, context::kConversationList);
    ASSERT_EQ(conversation.items.size(), 1U);
    EXPECT_TRUE(itemIs(conversation.items[0], {"42 users", "inline_members", 200}));

    const VXStrapline list = groupStrapline(room, context::kGroupList);
    ASSERT_EQ(list.items.size(), 3U);
    // Mute and tier are pictures without text. Importance 100 is the lowest of the three, so mute
    // would be the first to give way in a narrow row.
    EXPECT_TRUE(itemIs(list.items[1], {{}, "inline_mute", 100}));
    EXPECT_TRUE(itemIs(list.items[2], {{}, "inline_vip", 150, true, /*rightAlign=*/true}));

    // Unmuting removes one item, so the tier moves from index 2 to 1. Tiers 1 and 3 share a
    // picture that differs from that of tier 2.
    room->userSettings = 0;
    for (const unsigned tier : {1U, 3U}) {
        room->attribute11 = tier;
        const VXStrapline cell = groupStrapline(room, context::kContactListCell);
        ASSERT_EQ(cell.items.size(), 2U);
        EXPECT_TRUE(itemIs(cell.items[1], {{}, "inline_reputation", 150}));
    }
}

// Only a count of 1 takes the singular, and an empty group still gets its item. The group is
// reused, so the count has to be read afresh for each strapline.
TEST_F(StraplineGeneratorTest, MemberCountTexts) {
    Q::Group* room = group(9);
    for (const auto& [count, text] : std::vector<std::pair<unsigned, const char*>>{
             {0, "0 users"}, {1, "1 user"}, {2, "2 users"}}) {
        room->setReportedMemberCount(count);
        EXPECT_EQ(groupStrapline(room, context::kGroupList).items[0].text,
                  QString::fromLatin1(text));
    }
}

// Each of the three entry points must accept null and leave the strapline as it was.
TEST_F(StraplineGeneratorTest, NothingForNull) {
    VXStrapline strapline;
    StraplineGenerator::appendContactableInfo(nullptr, strapline, context::kGroupList);
    StraplineGenerator::appendContactInfo(nullptr, strapline, context::kGroupList);
    StraplineGenerator::appendGroupInfo(nullptr, strapline, context::kGroupList);
    EXPECT_TRUE(strapline.items.empty());
}

} // namespace
