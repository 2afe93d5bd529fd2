/*
 * Checks the rows that the page builders make from contact data, and what the controller does with
 * button presses, changes, alerts and late answers. Page tests turn the built nodes into plain row
 * strings; controller tests open a controller on a recording view and look at the view and the
 * recorded commands. Delays pass when a test advances the fake timers, so it can look just before
 * and just after a delayed refresh or request.
 */
#include "ui/quorvane/contactdetails/tests/ContactDetailFixture.h"

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Group.h"

#include <gtest/gtest.h>

namespace {

using namespace contactdetailstest;

// Bob's id is 42, so a username of "42" gives no Username row, and neither does an empty one. An
// empty nickname drops its row too. The case with two privilege bits set, 0x10200000, still gives
// a single Role row.
TEST_F(ContactDetailTest, GeneralPageRowsFollowNamesAndPrivileges) {
    struct Case {
        const char* name;
        const char* nickname;
        const char* username;
        std::int32_t privileges;
        std::uint64_t reputation;
        int myPrivileges;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"username is the id",
         "Bob",
         "42",
         0,
         0,
         0,
         {"Nickname=Bob", "#Account Details", "User ID=42", "Premium=No"}},
        {"own username",
         "Bob",
         "bobby",
         0x100000,
         0,
         0,
         {"Nickname=Bob", "#Account Details", "User ID=42", "Username=bobby", "Premium=Yes"}},
        {"staff hides reputation",
         "",
         "",
         0x1000,
         500,
         0,
         {"#Account Details", "User ID=42", "Role=Staff", "Premium=No"}},
        {"agent wins over VIP",
         "",
         "",
         0x10200000,
         0,
         0,
         {"#Account Details", "User ID=42", "Role=Agent", "Premium=No"}},
        {"pest only to staff",
         "",
         "",
         0x40000,
         0,
         0x1000,
         {"#Account Details", "User ID=42", "Role=Pest", "Premium=No"}},
        {"pest hidden from others",
         "",
         "",
         0x40000,
         0,
         0,
         {"#Account Details", "User ID=42", "Premium=No"}},
        {"valid e-mail only to staff",
         "",
         "",
         0x80000,
         0,
         0x1000,
         {"#Account Details", "User ID=42", "Premium=No", "Valid Email=Yes"}},
        {"valid e-mail hidden from others",
         "",
         "",
         0x80000,
         0,
         0,
         {"#Account Details", "User ID=42", "Premium=No"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable outlasts a case, so it is set even when it is 0. Otherwise the 0x1000 of
        // "pest only to staff" would still hold in the case after it, which expects no Role row.
        api::VX_SetVariableInt("my_profile/privileges", c.myPrivileges);
        setContact(bob, c.nickname, c.username, c.privileges, c.reputation);
        EXPECT_EQ(rows(ContactDetailPages::general(bob)), c.expected);
    }
}

// The cases fix which profile keys produce a row and in what order. A missing or unknown value
// gives no row: sex "2" shows Female, while sex "7" shows nothing.
TEST_F(ContactDetailTest, ProfilePageRowsFollowTheProfileFlags) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> ext;
        std::vector<std::string> expected;
    };
    // A dob_flags of 1 hides both the year and the age, giving the same "February 03" as a missing
    // year; 2 hides the date but keeps the age. An "after" of 9 is 8 + 1, two bits, and gives two
    // entries under Looking For.
    const Case cases[] = {
        {"nothing", {}, {"p:Profile Not Available"}},
        {"full date",
         {{"dob_d", "3"}, {"dob_m", "2"}, {"dob_y", "1990"}},
         {"Date of Birth=February 3, 1990", "Age=36"}},
        {"age hidden",
         {{"dob_d", "3"}, {"dob_m", "2"}, {"dob_y", "1990"}, {"dob_flags", "1"}},
         {"Date of Birth=February 03"}},
        {"date hidden",
         {{"dob_d", "3"}, {"dob_m", "2"}, {"dob_y", "1990"}, {"dob_flags", "2"}},
         {"Age=36"}},
        {"no year", {{"dob_d", "3"}, {"dob_m", "2"}}, {"Date of Birth=February 03"}},
        {"names, gender, offset",
         {{"name1", "Ann"}, {"name3", "Lee"}, {"sex", "2"}, {"utc_offset", "-300"}},
         {"Name=Ann Lee", "Gender=Female", "Local Time=07:00"}},
        {"relationship and about",
         {{"relstatus", "5"}, {"after", "9"}, {"about", "Hi there"}, {"sex", "7"}},
         {"#Account Details", "Relationship=It's complicated", "Looking For=Friendship, Networking",
          "#About Me", "p:Hi there"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setExt(bob, c.ext);
        // The moment is fixed so that age and local time can be checked: from 3 February 1990 to
        // 15 June 2026 is 36 full years, and an offset of -300 minutes turns 12:00 into 07:00.
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
        EXPECT_EQ(rows(ContactDetailPages::profile(bob, now)), c.expected);
    }
}

// Bob first has a data map without a place, which must give the "not available" paragraph. The
// place is then put into that same map, and the page is built again from it.
TEST_F(ContactDetailTest, LocationPageShowsThePlaceOrSaysItIsMissing) {
    DataMapHandle* data = DataMap_Create();
    bob->setUserData(data);
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(rows(ContactDetailPages::location(bob, now)),
              std::vector<std::string>{"p:Location Not Available"});
    VX_LOCATIONDATA place{};
    place.uFlags = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude |
                   VX_LOCATIONDATA::kAccuracy | VX_LOCATIONDATA::kFriendlyName |
                   VX_LOCATIONDATA::kCountryCode;
    // Both coordinates are exact in binary, so the four decimals expected below do not depend on
    // float rounding.
    place.latitude = 51.5F;
    place.longitude = -0.125F;
    place.accuracy = 40;
    qstrcpy(place.szFriendlyName, "<b>London</b>");
    qstrcpy(place.szCountryCode, "GB");
    api::VX_SetLocationInDataMap(data, &place, true);
    const ui::DomNode page = ContactDetailPages::location(bob, now);
    EXPECT_EQ(rows(page),
              (std::vector<std::string>{"City=<b>London</b>", "Country=GB", "#Details",
                                        "Latitude=51.5000", "Longitude=-0.1250", "Accuracy=40 m"}));
    // rows() reads the inner text, where the name looks the same as it was given. Whether it was
    // escaped shows only in the markup, so that is checked separately.
    EXPECT_FALSE(page.outerHTML().contains(QStringLiteral("<b>London")));
    DataMap_Release(data);
}

// The same text goes in as nickname, status, name and about text, so both pages are covered. The
// title and the rows must give it back unchanged, while the markup must hold it escaped.
TEST_F(ContactDetailTest, HostileTextsReachThePagesAsText) {
    const char* const hostile[] = {"<b>x</b>", "&amp;", "<img src=x onerror=alert(1)>"};
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        setContact(bob, text, "bob", 0, 0, text);
        setExt(bob, {{"name1", text}, {"about", text}});
        auto controller = open(bob);
        EXPECT_EQ(controller->title(), QString::fromUtf8(text));
        const std::vector<std::string> general = rows(controller->generalPage());
        EXPECT_EQ(general[0], std::string("Nickname=") + text);
        EXPECT_EQ(general[1], std::string("Status=") + text);
        const std::vector<std::string> profile = rows(controller->profilePage());
        EXPECT_EQ(profile.front(), std::string("Name=") + text);
        EXPECT_EQ(profile.back(), std::string("p:") + text);
        // The markup the view draws carries the text escaped, never as it came.
        EXPECT_TRUE(view.html.contains(ui::escapeHTML(QString::fromUtf8(text))));
        EXPECT_FALSE(view.html.contains(QStringLiteral("<b>x")));
        EXPECT_FALSE(view.html.contains(QStringLiteral("<img")));
        // For the text "&amp;" the right markup is "&amp;amp;". A bare "&amp;" between two tags
        // would mean it went in unescaped and would be read as a lone "&".
        EXPECT_FALSE(view.html.contains(QStringLiteral(">&amp;<")));
    }
}

// A tag says what a press will do: 1 adds or blocks, 0 deletes or unblocks. The titles and tags
// therefore have to change together as membership and block state change.
TEST_F(ContactDetailTest, ButtonsFollowListMembershipBlockAndConnection) {
    Q::Group* contacts = api::VX_GetGroup(0, true);
    auto controller = open(bob);
    EXPECT_EQ(profileRequests.size(), 1U);
    EXPECT_TRUE(view.buttons.addVisible);
    EXPECT_EQ(view.buttons.addTitle, QStringLiteral("Add Contact"));
    EXPECT_EQ(view.buttons.addTag, 1);
    EXPECT_EQ(view.buttons.blockTitle, QStringLiteral("Block Contact"));
    EXPECT_EQ(view.buttons.blockTag, 1);

    api::VX_AddGroupMember(contacts, bob);
    VX_CONTACTDATA blocked{};
    blocked.uFlags = VX_CONTACTDATA::kBlockFlags;
    blocked.blockFlags = 1;
    api::VX_UpdateContact(bob, &blocked, false);
    // The controller gathers changes and refreshes after a delay, so the view is looked at once
    // 300 ms have passed.
    timers.advance(300);
    EXPECT_EQ(view.buttons.addTitle, QStringLiteral("Delete Contact"));
    EXPECT_EQ(view.buttons.addTag, 0);
    EXPECT_EQ(view.buttons.blockTitle, QStringLiteral("Unblock Contact"));
    EXPECT_EQ(view.buttons.blockTag, 0);

    // Offline, the add button goes whether or not the contact is on the list.
    setOnline(false);
    // A direct update() refreshes at once, with no timer step. Bob is still in the group here and
    // is taken out below, so both offline cases are seen.
    controller->update();
    EXPECT_FALSE(view.buttons.addVisible);
    api::VX_RemoveGroupMember(contacts, bob);
    timers.advance(300);
    EXPECT_FALSE(view.buttons.addVisible);
    // The same contact again only refreshes: no second profile request.
    controller->setContactWithHandle(bob);
    EXPECT_EQ(profileRequests.size(), 1U);
    api::VX_ReleaseGroup(contacts);
}

// The tag alone decides the direction: 1 sends a request with remove unset, 0 sends one with
// remove set. Both go to bob's id, 42.
TEST_F(ContactDetailTest, BlockButtonSendsTheIgnorePacketForPrivateMessages) {
    auto controller = open(bob);
    controller->blockButton(1);
    controller->blockButton(0);
    ASSERT_EQ(ignores.size(), 2U);
    EXPECT_EQ(ignores[0].targetId, 42U);
    EXPECT_EQ(ignores[0].kinds, api::IgnoreRequest::kPrivate);
    EXPECT_FALSE(ignores[0].remove);
    EXPECT_TRUE(ignores[1].remove);
}

// An answer is the index of the button in the alert: 0 is "Yes", 1 is "No". Only the "Yes" given
// while the controller still exists may reach the delete command.
TEST_F(ContactDetailTest, DeleteAsksFirstAndNoOrAClosedWindowDeletesNothing) {
    auto controller = open(bob);
    controller->addButton(0);
    ASSERT_EQ(alerts.alerts().size(), 1U);
    EXPECT_EQ(alerts.alerts()[0].message, QStringLiteral("Delete contact 'Bob'?"));
    EXPECT_EQ(alerts.alerts()[0].buttons, (QStringList{"Yes", "No"}));
    alerts.answer(1);
    EXPECT_TRUE(deletes.empty());
    controller->addButton(0);
    alerts.answer(0);
    ASSERT_EQ(deletes.size(), 1U);
    EXPECT_EQ(deletes[0], bob);
    controller->addButton(0);
    // The alert is still open when its controller goes. The "Yes" that follows must find nothing
    // to act on, so the count stays at the one earlier delete.
    controller.reset();
    alerts.answer(0);
    EXPECT_EQ(deletes.size(), 1U);
}

TEST_F(ContactDetailTest, AddAnswerAfterTheWindowClosedIsDropped) {
    auto controller = open(bob);
    controller->addButton(1);
    // Stopping here on failure matters: the callback used below is set by the same fake that
    // records the add, and would be null without it.
    ASSERT_EQ(adds, std::vector<std::string>{"42"});
    EXPECT_EQ(sheet.begun, 1);
    // The answer comes after the controller is gone, so the context given with the request has to
    // stay usable longer than the controller itself.
    controller.reset();
    long long code = 0;
    addCallback(addContext, &code);
    EXPECT_TRUE(alerts.alerts().empty());
}

// Two controllers share one timer service, and 50 rounds each add a group member and change bob.
// Nothing may be rebuilt during the burst; afterwards each controller rebuilds once, hence before
// + 2. The second one does so although its own contact, carol, has not changed.
TEST_F(ContactDetailTest, ABurstOfChangesRebuildsEachOpenWindowOnce) {
    Q::Contact* carol = makeContact(43);
    auto first = open(bob);
    RecordingView otherView;
    ContactDetailController second(otherView, alerts, sheet, &otherView, timers);
    second.setContactWithHandle(carol);
    const int before = first->rebuildCount() + second.rebuildCount();
    Q::Group* contacts = api::VX_GetGroup(0, true);
    for (int i = 0; i < 50; ++i) {
        Q::Contact* synced = makeContact(1000 + i);
        api::VX_AddGroupMember(contacts, synced);
        // The privileges take the value of i, so the update differs from one round to the next.
        setContact(bob, "Bob", "bob", i);
    }
    EXPECT_EQ(first->rebuildCount() + second.rebuildCount(), before);
    timers.advance(300);
    EXPECT_EQ(first->rebuildCount() + second.rebuildCount(), before + 2);
    EXPECT_EQ(view.title, QStringLiteral("Bob"));
    api::VX_ReleaseGroup(contacts);
}

// The context is the vector given at registration, so a test can keep its own list without a field
// in the fixture.
std::size_t recordAvatarRequest(void* context, const api::AvatarFetchRequest& request) {
    static_cast<std::vector<api::AvatarFetchRequest>*>(context)->push_back(request);
    return 1;
}

// Two reports close together give one request, and a later report from the same controller gives
// none. Nothing is sent at 400 ms and one request is there at 600 ms, so the delay lies between
// the two.
TEST_F(ContactDetailTest, ASmallAvatarAsksForTheLargeOneOncePerWindow) {
    std::vector<api::AvatarFetchRequest> requests;
    api::registerCommand<api::commands::GetQuorvaneAvatar, &recordAvatarRequest>(&requests);
    VX_CONTACTDATA avatar{};
    avatar.uFlags = VX_CONTACTDATA::kHasAvatar;
    avatar.bHasAvatar = true;
    api::VX_UpdateContact(bob, &avatar, true);
    auto controller = open(bob);
    controller->avatarTooSmall();
    controller->avatarTooSmall();
    timers.advance(400);
    EXPECT_TRUE(requests.empty());
    timers.advance(200);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].contactable, bob);
    EXPECT_EQ(requests[0].size, 0);
    controller->avatarTooSmall();
    timers.advance(1000);
    EXPECT_EQ(requests.size(), 1U);
    // A window closed before the delay ends asks for nothing.
    auto other = open(bob);
    other->avatarTooSmall();
    other.reset();
    // This runs well past the delay, so a request left pending by the closed controller would show
    // up in the count.
    timers.advance(1000);
    EXPECT_EQ(requests.size(), 1U);
    // The command was registered with the address of the local vector, so it is removed before
    // that vector goes out of scope.
    api::VX_UnregisterFunction("Connection/GetQuorvaneAvatar");
}

} // namespace
