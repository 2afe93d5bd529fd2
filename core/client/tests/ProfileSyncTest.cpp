/*
 * Feeds SUB PROFILE packets to a client and checks what becomes of them. FirstProfile puts the
 * client into the logging-in state, so its packet finishes the login; later packets sent with Feed
 * are changes on top of that. The map in the body is spread over the client's contacts and
 * add-ons, the groups, account data and variables of the API, and events. Lengths or maps that do
 * not hold together are refused before anything is applied. Groups fetched with VX_GetGroup are
 * given back with VX_ReleaseGroup.
 */
#include "core/client/ProfileSync.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/Subscriptions.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/InboundClientFixture.h"
#include "core/libcommon/Salsa20.h"
#include "support/logging/VxLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

using Entries = std::initializer_list<std::pair<std::string, std::string>>;

// Returns serialised bytes, so the result can be the value of an outer map; the profiles below are
// nested this way.
std::string Map(Entries entries) {
    DataMap map;
    for (const auto& [key, value] : entries) {
        map.Set(key, value);
    }
    return map.Serialise();
}

// Records the arguments of one event.
class Events final {
public:
    // The object's own address is the event context, so it must not move while subscribed; copying
    // is deleted for that reason.
    explicit Events(const char* name)
        : subscription_(api::VX_SubscribeEvent(&OnEvent, name, this, false)) {}
    // Ends the subscription before the vectors go, so no event can reach a destroyed object.
    ~Events() { api::VX_UnsubscribeEvent(subscription_); }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    // Pointers as the event passed them, for counting and comparing.
    std::vector<void*> arguments;
    std::vector<vexilon::GroupMissedEvent> missed;

private:
    static void OnEvent(void* context, void* argument) {
        auto* self = static_cast<Events*>(context);
        self->arguments.push_back(argument);
        if (argument != nullptr) {
            self->missed.push_back(*static_cast<vexilon::GroupMissedEvent*>(argument));
        }
    }
    // Declared last and therefore initialised last: both vectors exist before an event can come
    // in.
    vexilon::EventSubscription* subscription_ = nullptr;
};

class ProfileSyncTest : public inboundtest::InboundClientFixture {
protected:
    // A contact record as the server lists it on the contact list.
    static std::string Listed(const std::string& nickname, const std::string& status) {
        // The user name differs from the nickname ("Bob" gives "Bob_u"), so a mix-up of the two
        // fields would show.
        return Map({{"contact", "1"},
                    {"Nickname", nickname},
                    {"Online-Status", status},
                    {"Device-Type", "3"},
                    {"Username", nickname + "_u"}});
    }

    // The smallest useful login profile: the own id and account fields, plus two listed contacts,
    // 5 with status 1 and 6 with status 0. The extra entries go in after these.
    static std::string FirstProfileMap(Entries extra = {}) {
        DataMap map;
        map.Set("Sub-Id", std::to_string(kMyId));
        map.Set("Nickname", "Alice");
        map.Set("Status", "hello");
        map.Set("notify", "1");
        map.Set("rep", "300");
        map.Set("contacts", Map({{"5", Listed("Bob", "1")}, {"6", Listed("Carol", "0")}}));
        for (const auto& [key, value] : extra) {
            map.Set(key, value);
        }
        return map.Serialise();
    }

    // The state is set first because the client treats a profile as the login's only in that
    // state. The result is Feed's: false means that the packet was refused. Calling it again in
    // one test plays a further login.
    bool FirstProfile(std::string body, Entries headers = {}) {
        SetState(VexilonClient::kLoggingIn);
        return Feed(Packet("SUB PROFILE", headers, std::move(body)));
    }

    [[nodiscard]] static bool InContactList(long long id) {
        // False here and in the contact lookup means "do not create", so asking does not change
        // the answer. The null check comes before the membership test, as there may be no contact
        // list yet.
        Q::Group* const list = api::VX_GetGroup(0, false);
        const bool member =
            list != nullptr && api::VX_IsGroupMember(list, client().GetContact(id, false));
        api::VX_ReleaseGroup(list);
        return member;
    }
};

TEST_F(ProfileSyncTest, FirstProfileLogsTheUserIn) {
    Events groupsChanged("groups.changed");
    const std::string groups =
        Map({{"9", Map({{"name", "Chess"},
                        {"desc", "Knights"},
                        {"owner", "5"},
                        {"icon-id", "3"},
                        {"5", Map({{"capabilities", "0"}})},
                        {std::to_string(kMyId), Map({{"capabilities", "2"}})}})}});
    // There is no IV header, so RK is the reconnect key itself, as plain text, and the whole body
    // is the map.
    ASSERT_TRUE(FirstProfile(FirstProfileMap({{"group_sub", groups}}), {{"RK", "plainkey"}}));

    EXPECT_EQ(State(), VexilonClient::kConnected);
    EXPECT_EQ(client().OwnUserId(), kMyId);
    EXPECT_EQ(api::VX_GetVariableInt("Quorvane/Connection/Sub-Id"), static_cast<int>(kMyId));
    EXPECT_EQ(client().ReconnectKey(), "plainkey");

    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(client().MyService(), &account);
    EXPECT_STREQ(account.szNickName, "Alice");
    EXPECT_STREQ(account.szStatusMessage, "hello");
    EXPECT_TRUE(account.bNotify);
    // After the login the account shows the status the user had asked for.
    EXPECT_EQ(account.nOnlineStatus, account.nDesiredOnlineStatus);

    Q::Contact* const me = client().GetContact(static_cast<long long>(kMyId), false);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->reputation, 300U);

    Q::Contact* const bob = client().GetContact(5, false);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->nickname, "Bob");
    EXPECT_EQ(bob->username, "Bob_u");
    EXPECT_EQ(bob->onlineStatus, 1);
    EXPECT_EQ(bob->deviceType, 3);
    EXPECT_TRUE(InContactList(5));
    EXPECT_TRUE(InContactList(6));

    Q::Group* const group = api::VX_GetGroup(9, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->name, "Chess");
    EXPECT_EQ(group->description, "Knights");
    EXPECT_EQ(group->ownerId, 5);
    EXPECT_EQ(group->avatarId, 3);
    EXPECT_EQ(group->service(), client().MyService());
    std::uint32_t capability = 0;
    EXPECT_TRUE(api::VX_GetGroupMemberCapability(group, bob, &capability));
    // Bob is the group's owner and is listed with capabilities 0, yet ends up with 33; the user's
    // own 2 is stored unchanged.
    EXPECT_EQ(capability, 33U);
    EXPECT_TRUE(api::VX_GetGroupMemberCapability(group, me, &capability));
    EXPECT_EQ(capability, 2U);
    // One group gives one event, and its argument is the group.
    ASSERT_EQ(groupsChanged.arguments.size(), 1U);
    EXPECT_EQ(groupsChanged.arguments[0], group);
    api::VX_ReleaseGroup(group);
}

// Checks the clean-up at login, when the profile is the full list and what it leaves out no longer
// holds.
TEST_F(ProfileSyncTest, FirstProfileDropsWhatItDoesNotList) {
    // From the session before: contact 7 and group 8, both marked not reported.
    Q::Contact* const old = client().GetContact(7, true);
    Q::Group* const list = api::VX_GetGroup(0, true);
    api::VX_AddGroupMember(list, old);
    api::VX_ReleaseGroup(list);
    Q::Group* const stale = StoreGroup(8);
    api::VX_AddGroupMember(stale, old);
    // 100 marks a group that no profile has reported yet; a newly created contact starts with the
    // same number as its status.
    stale->state = 100;

    ASSERT_TRUE(FirstProfile(FirstProfileMap()));
    // The contact itself survives at the same address and merely leaves the contact list, whereas
    // the group is removed altogether.
    EXPECT_EQ(client().GetContact(7, false), old);
    EXPECT_FALSE(InContactList(7));
    EXPECT_EQ(api::VX_GetGroup(8, false), nullptr);
    EXPECT_TRUE(InContactList(5));
}

// A Last-Online header adds a step to the login: the client asks for stored messages and reaches
// the connected state only when that request is answered.
TEST_F(ProfileSyncTest, LastOnlineAsksForStoredMessages) {
    client().SetWasOnline(true);
    ASSERT_TRUE(FirstProfile(FirstProfileMap(), {{"Last-Online", "1700000000"}}));
    EXPECT_EQ(State(), VexilonClient::kSyncMessages);
    // The flag is used up by the request, so it affects one login only.
    EXPECT_FALSE(client().WasOnline());
    const auto written = Written();
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].command, "MESG STORED");
    EXPECT_EQ(written[0].GetHeader("Count"), "0");
    EXPECT_EQ(written[0].GetHeader("Include-self"), "0");
    EXPECT_EQ(written[0].GetHeader("From-Private"), "1700000000");
    EXPECT_EQ(written[0].GetHeader("From-Group"), "1700000000");
    // The client chose this id, so the test has to read it back to be able to answer the request.
    const std::string id = written[0].GetHeader("Mesg-Id");

    // Without the was-online flag the groups' messages are not asked for.
    EXPECT_TRUE(Feed(Packet("RESPONSE", {{"Mesg-Id", id}}, "\0\0\0\x08"s)));
    EXPECT_EQ(State(), VexilonClient::kConnected);
    ASSERT_TRUE(FirstProfile(FirstProfileMap(), {{"Last-Online", "5"}}));
    const auto again = Written();
    // Written keeps the earlier packets, so the new request is the second one.
    ASSERT_EQ(again.size(), 2U);
    EXPECT_FALSE(again[1].HasHeader("From-Group"));
}

TEST_F(ProfileSyncTest, EncipheredReconnectKeyIsDeciphered) {
    const std::uint8_t sessionKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The client's session cipher gets the key alone; the IV has to come from the front of the
    // packet's body.
    Salsa20_KeySetup(client().SessionCipher(), sessionKey, 128);
    const std::string iv = "\x11\x22\x33\x44\x55\x66\x77\x88"s;
    const std::string key = "0123456789abcdef";
    Salsa20Context cipher;
    Salsa20_KeySetup(cipher, sessionKey, 128);
    Salsa20_IVSetup(cipher, reinterpret_cast<const std::uint8_t*>(iv.data()));
    // The copy only provides 16 bytes of room. Salsa20 is a stream cipher, so the output is as
    // long as the input.
    std::string enciphered = key;
    Salsa20_EncryptBytes(cipher, reinterpret_cast<const std::uint8_t*>(key.data()),
                         reinterpret_cast<std::uint8_t*>(enciphered.data()), 16);

    // "IV" 8 and "RK" 16 with a 40-byte body: the map is the 16 bytes between.
    const std::string map = Map({{"Sub-Id", "1000000"}});
    // The split depends on this size: 8 + 16 + 16 = 40. The entry takes 6 bytes of key, 1 zero, 2
    // of length and 7 of value.
    ASSERT_EQ(map.size(), 16U);
    ASSERT_TRUE(FirstProfile(iv + map + enciphered, {{"IV", "8"}, {"RK", "16"}}));
    EXPECT_EQ(client().ReconnectKey(), key);
    EXPECT_EQ(client().OwnUserId(), 1000000U);
    EXPECT_EQ(State(), VexilonClient::kConnected);
}

TEST_F(ProfileSyncTest, IvWithoutKeyLengthTakesTheKeyAsText) {
    // No enciphered key follows the map: the key is whatever "RK" says, as without an IV.
    const std::string body = std::string(8, 'i') + Map({{"Sub-Id", "100"}});
    for (const char* rk : {"0", "key", ""}) {
        SCOPED_TRACE(rk);
        // A known old key shows whether the login really replaced it.
        client().SetReconnectKey("old");
        ASSERT_TRUE(FirstProfile(body, {{"IV", "8"}, {"RK", rk}}));
        EXPECT_EQ(client().OwnUserId(), 100U);
        EXPECT_EQ(client().ReconnectKey(), rk);
    }
}

// The body has 8 + 12 + 16 = 36 bytes, so 8 + 33 and 41 run past its end. An IV of 4 is too short
// for the cipher, negative lengths are refused, and 2147483647 + 16 must not wrap round.
TEST_F(ProfileSyncTest, LengthsThatDoNotFitAreRefusedAndLogged) {
    const std::string body = std::string(8, 'i') + Map({{"Sub-Id", "100"}}) + std::string(16, 'k');
    struct Case {
        const char* iv;
        const char* rk;
    };
    for (const Case c : {Case{"4", "16"}, Case{"8", "33"}, Case{"41", "0"}, Case{"-8", "0"},
                         Case{"8", "-1"}, Case{"2147483647", "16"}}) {
        SCOPED_TRACE(testing::Message() << "IV " << c.iv << " RK " << c.rk);
        EXPECT_FALSE(FirstProfile(body, {{"IV", c.iv}, {"RK", c.rk}}));
        EXPECT_EQ(State(), VexilonClient::kLoggingIn);
        // The map in the body is sound, so an id of 0 shows that the refusal came before any of it
        // was applied.
        EXPECT_EQ(client().OwnUserId(), 0U);
    }
    EXPECT_TRUE(LoggedContaining(logging::kLogError, "Refusing a SUB PROFILE"));
}

// The whole profile is turned down for a single missing byte, and the client stays in the login. A
// group record parsed on its own would keep the entries before the damage.
TEST_F(ProfileSyncTest, DamagedMapIsRefused) {
    std::string map = FirstProfileMap();
    map.resize(map.size() - 1);
    EXPECT_FALSE(FirstProfile(map));
    EXPECT_EQ(State(), VexilonClient::kLoggingIn);
}

// In the resuming state an empty body means that nothing changed and the session goes on, so the
// client connects and resends what was still unanswered.
TEST_F(ProfileSyncTest, EmptyProfileCompletesAResume) {
    SetState(VexilonClient::kResuming);
    fwk::VexilonPacket request("GROUP SUBSCRIBE");
    request.SetHeader("Mesg-Id", "12");
    // Add tracks the request without writing it, so the single packet found below is the resend,
    // with its old id 12.
    client().Pending().Add(counted_request(
        new PendingRequests::PendingRequestWithCallback(request, nullptr, nullptr)));
    EXPECT_TRUE(Feed(Packet("SUB PROFILE")));
    EXPECT_EQ(State(), VexilonClient::kConnected);
    const auto written = Written();
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].command, "GROUP SUBSCRIBE");
    EXPECT_EQ(written[0].GetHeader("Mesg-Id"), "12");
}

// A profile with content is applied during a resume but does not finish it; that takes the empty
// one.
TEST_F(ProfileSyncTest, ChangesWhileResumingKeepTheState) {
    SetState(VexilonClient::kResuming);
    EXPECT_TRUE(
        Feed(Packet("SUB PROFILE", {}, Map({{"contacts", Map({{"5", Listed("Bob", "2")}})}}))));
    EXPECT_EQ(State(), VexilonClient::kResuming);
    EXPECT_EQ(client().GetContact(5, false)->onlineStatus, 2);
}

TEST_F(ProfileSyncTest, IncrementalRecordKeepsTheStatusUnlessNotReported) {
    ASSERT_TRUE(FirstProfile(FirstProfileMap()));
    const auto update = [this](const std::string& records) {
        return Feed(Packet("SUB PROFILE", {}, Map({{"contacts", records}})));
    };
    // The record carries just a status text, so the online status of 1 and the nickname from the
    // login must stay.
    EXPECT_TRUE(update(Map({{"5", Map({{"Status", "away now"}})}})));
    Q::Contact* const bob = client().GetContact(5, false);
    EXPECT_EQ(bob->onlineStatus, 1);
    EXPECT_EQ(bob->statusMessage, "away now");
    EXPECT_EQ(bob->nickname, "Bob");

    // A new contact starts at 100, not reported. Being named in a record without an online status
    // turns that into 0, so the contact does not stay unreported.
    Q::Contact* const fresh = client().GetContact(9, true);
    ASSERT_EQ(fresh->onlineStatus, 100);
    EXPECT_TRUE(update(Map({{"9", Map({{"Nickname", "Dan"}})}})));
    EXPECT_EQ(fresh->onlineStatus, 0);
    // A user name without a nickname serves as both.
    EXPECT_TRUE(update(Map({{"10", Map({{"Username", "erin"}})}})));
    EXPECT_EQ(client().GetContact(10, false)->nickname, "erin");
}

// Once the sender is offline the rest of its message will not come, so the part already received
// is dropped instead of waiting on.
TEST_F(ProfileSyncTest, ContactGoingOfflineFailsItsPartialMessages) {
    ASSERT_TRUE(FirstProfile(FirstProfileMap()));
    ASSERT_TRUE(Feed(Packet("MESG", {{"Mesg-Id", "60"}, {"Source-Id", "5"}}, "part")));
    ASSERT_EQ(client().PartialMessages().size(), 1U);
    EXPECT_TRUE(Feed(Packet("SUB PROFILE", {},
                            Map({{"contacts", Map({{"5", Map({{"Online-Status", "0"}})}})}}))));
    EXPECT_EQ(client().PartialMessages().size(), 0U);
}

TEST_F(ProfileSyncTest, BlockedAddOnsAndAchievements) {
    // The value "x" is not a number, so add-on 8 is not stored at all, rather than stored as 0.
    ASSERT_TRUE(FirstProfile(FirstProfileMap({{"addons", Map({{"7", "5"}, {"8", "x"}})}})));
    EXPECT_EQ(client().AddOns().at(7), 5U);
    EXPECT_EQ(client().AddOns().count(8), 0U);

    // Subscribed after the login, so the events of the first profile are not counted.
    Events changed("contact.changed");
    EXPECT_TRUE(Feed(Packet("SUB PROFILE", {},
                            Map({{"blocked", Map({{"5", "3"}, {"6", "0"}})},
                                 {"addons", Map({{"7", ""}})},
                                 {"achievements_disabled", "1"}}))));
    EXPECT_EQ(client().GetContact(5, false)->blockFlags, 3);
    // Flags other than 0 put the id into the blocked set; contact 6 comes with 0 and stays out.
    EXPECT_EQ(client().BlockedIds().count(5), 1U);
    EXPECT_EQ(client().BlockedIds().count(6), 0U);
    EXPECT_GE(changed.arguments.size(), 2U);
    EXPECT_EQ(client().AddOns().count(7), 0U);
    EXPECT_EQ(api::VX_GetVariableInt("achievements.disabled"), 1);

    // Sending 0 for a blocked contact is the unblock: both the set and the contact's flags are
    // cleared.
    EXPECT_TRUE(Feed(Packet("SUB PROFILE", {}, Map({{"blocked", Map({{"5", "0"}})}}))));
    EXPECT_EQ(client().BlockedIds().count(5), 0U);
    EXPECT_EQ(client().GetContact(5, false)->blockFlags, 0);
}

// Global because RecordAccept is registered with a null context and has no other place to write
// to. It outlives a test, so the test clears it first.
std::vector<vexilon::AcceptContactArgument> accepted;

std::size_t RecordAccept(void* /*context*/, void* argument) {
    // Stored by value, so the test does not depend on how long the caller keeps the argument.
    accepted.push_back(*static_cast<vexilon::AcceptContactArgument*>(argument));
    return 1;
}

TEST_F(ProfileSyncTest, ContactRequestsWaitOrAreAcceptedAtOnce) {
    accepted.clear();
    // Registered under the service's own function name, and before the requests arrive, so that
    // the immediate acceptance ends up in the recorder.
    api::VX_RegisterFunction(
        api::ServiceFunctionName(client().MyService(), "AcceptContact").c_str(), &RecordAccept,
        nullptr);
    ASSERT_TRUE(FirstProfile(FirstProfileMap()));
    EXPECT_TRUE(Feed(
        Packet("SUB PROFILE", {},
               Map({{"CONTACT_ADD", Map({{"5", Map({{"Nickname", "Bob"}})},
                                         {"11", Map({{"Nickname", "Finn"}, {"MESG", "add me"}})},
                                         {"12", Map({{"Nickname", "Gus"}})}})}}))));
    // Contact 5 is already on the contact list from the login, so its request is accepted at once;
    // 11 and 12 are not on it and have to wait.
    ASSERT_EQ(accepted.size(), 1U);
    EXPECT_EQ(accepted[0].requestId, 5);
    EXPECT_TRUE(accepted[0].accepted);

    const auto& requests = client().AwaitingContacts().requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests.at(11)->message(), "add me");
    // Gus sent no MESG entry, so the waiting request gets the default text.
    EXPECT_EQ(requests.at(12)->message(), "default contact request message");
    EXPECT_EQ(client().GetContact(11, false)->nickname, "Finn");
    EXPECT_EQ(api::VX_GetVariableInt("Connection/AwaitingContacts"), 2);
}

// Whole data and a single path arrive in one profile and end up in the same map: "ext.age" comes
// from the first and "loc.lat" from the second.
TEST_F(ProfileSyncTest, OwnProfileDataAndGroupSettings) {
    ASSERT_TRUE(FirstProfile(FirstProfileMap(
        {{"group_sub", Map({{"9", Map({{"name", "Chess"}})}})},
         {"user_data", Map({{"extgroup", Map({{"9", "1"}})}, {"ext", Map({{"age", "30"}})}})},
         {"user_data.loc.lat", "51.5"},
         {"user_acl", Map({{"ext", "x"}})}})));
    // The same handle is read again after the later profiles, so updates have to change this map
    // in place.
    DataMapHandle* const userData = api::MyProfileUserData();
    ASSERT_NE(userData, nullptr);
    EXPECT_EQ(userData->map->GetPathValue("ext.age"), "30");
    EXPECT_EQ(userData->map->GetPathValue("loc.lat"), "51.5");
    EXPECT_EQ(api::MyProfileUserAcl()->map->GetPathValue("ext"), "x");

    Q::Group* const group = api::VX_GetGroup(9, false);
    ASSERT_NE(group, nullptr);
    // Taken from "extgroup" in the user data, where key 9 names the group and 1 is its setting.
    EXPECT_EQ(group->userSettings, 1U);
    api::VX_ReleaseGroup(group);

    Events updated("my_profile/user_data/updated");
    EXPECT_TRUE(Feed(Packet("SUB PROFILE", {}, Map({{"user_data.ext.age", "31"}}))));
    EXPECT_EQ(userData->map->GetPathValue("ext.age"), "31");
    EXPECT_EQ(updated.arguments.size(), 1U);
    // A path too deep to set is refused; the rest of the profile still applies.
    std::string deep = "user_data.a";
    for (int i = 0; i < 200; ++i) {
        deep += ".a";
    }
    EXPECT_TRUE(
        Feed(Packet("SUB PROFILE", {}, Map({{deep, "1"}, {"achievements_disabled", "0"}}))));
    // Nothing of the refused path may be left behind, not even its first step.
    EXPECT_FALSE(userData->map->GetPathValue("a"));
    EXPECT_EQ(api::VX_GetVariableInt("achievements.disabled"), 0);
}

// The own id inside "contacts" means the user: the status goes to the account and the privileges
// to a variable, while the contact object takes the user data.
TEST_F(ProfileSyncTest, OwnRecordUpdatesTheAccount) {
    ASSERT_TRUE(FirstProfile(FirstProfileMap()));
    EXPECT_TRUE(Feed(Packet("SUB PROFILE", {},
                            Map({{"contacts", Map({{std::to_string(kMyId),
                                                    Map({{"Status", "new status"},
                                                         {"Privileges", "4096"},
                                                         {"user_data.ext.job", "pilot"}})}})}}))));
    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(client().MyService(), &account);
    EXPECT_STREQ(account.szStatusMessage, "new status");
    EXPECT_EQ(api::VX_GetVariableInt("my_profile/privileges"), 4096);
    Q::Contact* const me = client().GetContact(static_cast<long long>(kMyId), false);
    // The record names no device type, yet the user's own contact has 4.
    EXPECT_EQ(me->deviceType, 4);
    ASSERT_NE(me->userData(), nullptr);
    EXPECT_EQ(me->userData()->map->GetPathValue("ext.job"), "pilot");
}

// Of the three entries only the first counts: group 10 is unknown and is logged as an error, and
// the count of -1 is ignored with a warning, so the unread count stays at 4.
TEST_F(ProfileSyncTest, MissedGroupMessagesRaiseTheUnreadCount) {
    ASSERT_TRUE(FirstProfile(FirstProfileMap({{"group_sub", Map({{"9", Map({{"name", "C"}})}})}})));
    Events missed("messages.group.missed");
    EXPECT_TRUE(Feed(Packet("SUB PROFILE", {},
                            Map({{"gmissed", Map({{"9", "4"}, {"10", "2"}, {"9x", "-1"}})}}))));
    Q::Group* const group = api::VX_GetGroup(9, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(api::VX_GetUnreadCount(group, true), 4);
    // One event for the one count that was accepted, carrying the group and the number missed.
    ASSERT_EQ(missed.missed.size(), 1U);
    EXPECT_EQ(missed.missed[0].first, group);
    EXPECT_EQ(missed.missed[0].second, 4);
    EXPECT_TRUE(
        LoggedContaining(logging::kLogError, "Gmissed record for group ID 10 which isn't known"));
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "Ignoring a missed count of -1"));
    api::VX_ReleaseGroup(group);
}

TEST_F(ProfileSyncTest, MissedCountsThatOverflowStopAtTheLargestCount) {
    ASSERT_TRUE(FirstProfile(FirstProfileMap({{"group_sub", Map({{"9", Map({{"name", "C"}})}})}})));
    // "9" and "09" name one group; a second profile adds again.
    EXPECT_TRUE(Feed(
        Packet("SUB PROFILE", {}, Map({{"gmissed", Map({{"9", "2147483000"}, {"09", "1000"}})}}))));
    Q::Group* const group = api::VX_GetGroup(9, false);
    ASSERT_NE(group, nullptr);
    // 2147483000 + 1000 is 353 more than a signed 32-bit number can hold, so the count stops at
    // the largest value instead of turning negative.
    EXPECT_EQ(api::VX_GetUnreadCount(group, true), std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(Feed(Packet("SUB PROFILE", {}, Map({{"gmissed", Map({{"9", "2147483647"}})}}))));
    EXPECT_EQ(api::VX_GetUnreadCount(group, true), std::numeric_limits<std::int32_t>::max());
    api::VX_ReleaseGroup(group);
}

TEST_F(ProfileSyncTest, GroupRecordAttributesReachTheGroup) {
    // The outer keys merely number the attributes; "attribute_type" decides which field of the
    // group each one fills.
    const std::string attributes = Map({{"1", Map({{"attribute_type", "28"}, {"data", "1"}})},
                                        {"2", Map({{"attribute_type", "20"}, {"data", "7"}})},
                                        {"3", Map({{"attribute_type", "8"}, {"data", "44"}})}});
    ASSERT_TRUE(FirstProfile(FirstProfileMap(
        {{"group_sub",
          Map({{"9", Map({{"name", "C"}, {"icon-id", "3"}, {"attributes", attributes}})}})}})));
    Q::Group* const group = api::VX_GetGroup(9, false);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->adminDelegation);
    EXPECT_EQ(group->categories, std::vector<int>{7});
    // The attribute comes after "icon-id".
    EXPECT_EQ(group->avatarId, 44);
    api::VX_ReleaseGroup(group);
}

// The id stands inside the map here, next to the fields it belongs to, and the contact is created
// if the client does not know it yet.
TEST_F(ProfileSyncTest, QueryResultUpdatesThatContact) {
    SetState(VexilonClient::kConnected);
    EXPECT_TRUE(Feed(Packet("SUB PROFILE QUERY RESULT", {},
                            Map({{"Sub-Id", "15"}, {"Nickname", "Hal"}, {"rep", "900"}}))));
    Q::Contact* const hal = client().GetContact(15, false);
    ASSERT_NE(hal, nullptr);
    EXPECT_EQ(hal->nickname, "Hal");
    EXPECT_EQ(hal->reputation, 900U);

    // Without a sound id the record names nobody.
    EXPECT_FALSE(Feed(Packet("SUB PROFILE QUERY RESULT", {}, Map({{"Nickname", "Ivy"}}))));
    // The Sub-Id entry comes before the damage and could still be read, but the record is refused
    // as a whole and contact 16 is not created.
    std::string damaged = Map({{"Sub-Id", "16"}, {"Nickname", "Ivy"}});
    damaged.resize(damaged.size() - 1);
    EXPECT_FALSE(Feed(Packet("SUB PROFILE QUERY RESULT", {}, damaged)));
    // A missing id must not be taken for 0, which would have left a contact under that number.
    EXPECT_EQ(client().GetContact(0, false), nullptr);
    EXPECT_EQ(client().GetContact(16, false), nullptr);
}

} // namespace
