/*
 * Exercises the group functions: filling groups from masked records and reading them back, keeping
 * them in a store by id, listing and removing members, and telling observers about changes.
 * Records carry data in both directions, and their mask decides which fields an update takes.
 * Groups are reference counted: creating or looking one up gives the caller a reference to
 * release, while the store holds one of its own until VX_DeleteGroup. Side effects are checked
 * through sentUpdates, event recorders and a counting observer, which the tests clear or create
 * after their setup so that only the step under test is seen.
 */
#include "core/api/ApiGroups.h"

#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/ContactableObserver.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Debug.h"
#include "core/api/Group.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Record = VX_GROUPDATA;

// Keeps each changed object in order of notification, duplicates included, so a test can check
// both who was told and how often. The pointers are borrowed and hold no reference.
class ChangeCounter final : public Q::ContactableObserver {
public:
    void contactableDidChange(Q::Contactable* changed) override { told.push_back(changed); }
    std::vector<Q::Contactable*> told;
};

class ApiGroupsTest : public qvtest::ApiObjectsFixture {
protected:
    // Every field set to a recognisable value, every bit of the mask given.
    static Record fullRecord() {
        // The service is left for the caller to set, since a static function cannot reach the
        // fixture's myService.
        Record r;
        r.uFlags = 0x1FFFFF;
        r.groupId = 77;
        r.ownerId = 5;
        r.szName = "Chess";
        r.nState = 1;
        r.szDescription = "Openings";
        r.szAttribute1 = "first";
        r.nMemberCount = 40;
        r.uUserSettings = 0;
        r.nAttribute5 = 9;
        r.fAttribute9 = 1.5F;
        r.fAttribute10 = -2.25F;
        r.avatarId = 1234;
        r.flagBits = 0xFF;
        r.nSubscriptionValue = 300;
        r.bFlag = 1;
        // The list ends at the first 0. Ids 3 and 65535 are taken, the latter being the largest
        // value 16 bits can hold, and the 8 behind the 0 must not come back.
        r.categoryIds[0] = 3;
        r.categoryIds[1] = 65535;
        r.categoryIds[2] = 0;
        r.categoryIds[3] = 8; // after the end mark: not taken
        return r;
    }
};

TEST_F(ApiGroupsTest, CreateCopiesEveryMaskedFieldAndInfoReadsThemBack) {
    Record in = fullRecord();
    in.hService = myService;
    Q::Group* group = api::VX_CreateGroup(&in);
    // The one reference belongs to the caller; a created group is not in the store.
    EXPECT_EQ(group->refCount(), 1);

    Record out;
    // An arbitrary mask that reading has to leave as it is. The fields below are filled in
    // although this mask was not built to ask for them.
    out.uFlags = 0xABC;
    api::VX_GetGroupInfo(group, &out);
    EXPECT_EQ(out.uFlags, 0xABCu) << "get-info leaves the mask alone";
    EXPECT_EQ(out.hService, myService);
    EXPECT_EQ(out.groupId, 77);
    EXPECT_EQ(out.ownerId, 5);
    EXPECT_STREQ(out.szName, "Chess");
    EXPECT_EQ(out.nState, 1u);
    EXPECT_STREQ(out.szDescription, "Openings");
    EXPECT_STREQ(out.szAttribute1, "first");
    EXPECT_EQ(out.nMemberCount, 40u);
    EXPECT_EQ(out.nAttribute5, 9u);
    EXPECT_EQ(out.fAttribute9, 1.5F);
    EXPECT_EQ(out.fAttribute10, -2.25F);
    EXPECT_EQ(out.avatarId, 1234);
    EXPECT_EQ(out.flagBits, 0xFF);
    EXPECT_EQ(out.nSubscriptionValue, 300u);
    EXPECT_EQ(out.bFlag, 1);
    EXPECT_THAT(out.categoryIds, ElementsAre(3, 65535, 0, 0, 0, 0, 0, 0, 0, 0));
    // The pointers are compared, not the texts. Such a record is valid only as long as the group
    // lives and its name is not changed, so a caller who needs the text longer has to copy it.
    EXPECT_EQ(out.szName, group->name.c_str()) << "texts point into the group";
    api::VX_ReleaseGroup(group);
}

// The bits of the first seven cases add up to 0xFF without overlap, so each flag bit belongs to
// exactly one mask. kName owns none and must let nothing through.
TEST_F(ApiGroupsTest, EachFlagBitFollowsOnlyItsOwnMask) {
    struct Case {
        std::uint32_t mask;
        std::uint8_t bits;
    };
    // Every flag bit set in the record, only one mask given: only its bits may arrive.
    const Case cases[] = {
        {Record::kHasAvatar, 0x01},       {Record::kAttribute11, 0x06},
        {Record::kAttribute12, 0x08},     {Record::kAttribute13Bit0, 0x10},
        {Record::kAttribute13Bit1, 0x20}, {Record::kCategories, 0x40},
        {Record::kSubscription, 0x80},    {Record::kName, 0x00},
    };
    for (const Case& c : cases) {
        Record in;
        in.uFlags = c.mask;
        in.flagBits = 0xFF;
        Q::Group* group = api::VX_CreateGroup(&in);
        Record out;
        api::VX_GetGroupInfo(group, &out);
        EXPECT_EQ(out.flagBits, c.bits) << "mask " << std::hex << c.mask;
        api::VX_ReleaseGroup(group);
    }

    // The two-bit attribute keeps both of its values apart.
    Record two;
    // The attribute sits in bits 1 and 2 of flagBits. 0x04 has only the upper of them set, which
    // read as a number of its own is 2; 0x02 would be 1.
    two.uFlags = Record::kAttribute11;
    two.flagBits = 0x04;
    Q::Group* group = api::VX_CreateGroup(&two);
    EXPECT_EQ(group->attribute11, 2u);
    api::VX_ReleaseGroup(group);
}

// What counts is whether the mask has a bit, not whether a value changed. An update with an empty
// mask is dropped whole, even if the record carries a name.
TEST_F(ApiGroupsTest, UpdateNotifiesForAnyMaskButZero) {
    Q::Group* group = api::VX_CreateGroup(nullptr);
    ChangeCounter observer;
    group->addObserver(&observer);
    qvtest::EventRecorder contactChanged("contact.changed");

    Record none;
    none.szName = "ignored";
    api::VX_UpdateGroup(group, &none);
    EXPECT_THAT(observer.told, IsEmpty());
    EXPECT_EQ(group->name, "");

    Record same;
    same.uFlags = Record::kName;
    same.szName = nullptr; // null counts as empty: no value changes
    api::VX_UpdateGroup(group, &same);
    EXPECT_THAT(observer.told, ElementsAre(group));
    EXPECT_THAT(contactChanged.arguments, IsEmpty()) << "groups never emit contact.changed";
    // The observer is taken off first, because the release below gives up the last reference to
    // the group.
    group->removeObserver(&observer);
    api::VX_ReleaseGroup(group);
}

// The reported number stands in for the member list until there is one. It gives 250 at first;
// once one contact is loaded, the group counts its own members and a report of 900 has no effect.
TEST_F(ApiGroupsTest, ReportedMemberCountOnlyWhileNoMemberIsLoaded) {
    Q::Group* group = api::VX_CreateGroup(nullptr);
    Record count;
    count.uFlags = Record::kMemberCount;
    count.nMemberCount = 250;
    api::VX_UpdateGroup(group, &count);
    EXPECT_EQ(group->memberCount(), 250u);

    api::VX_AddGroupMember(group, makeContact(1));
    count.nMemberCount = 900;
    api::VX_UpdateGroup(group, &count);
    EXPECT_EQ(group->memberCount(), 1u);
    api::VX_ReleaseGroup(group);
}

TEST_F(ApiGroupsTest, CategoriesAreReplacedWithTheirFlagBit) {
    Record in;
    in.uFlags = Record::kCategories;
    for (int i = 0; i < Record::kMaxCategories; ++i) {
        // Ids run from 1 to 10, because a 0 anywhere would end the list early.
        in.categoryIds[i] = static_cast<std::uint16_t>(i + 1);
    }
    Q::Group* group = api::VX_CreateGroup(&in);
    EXPECT_EQ(group->categories.size(), 10u) << "a full list has no end mark";
    EXPECT_FALSE(group->attribute3Empty);

    Record empty;
    // One mask carries both the list and its flag bit. The record's ids are all zero, so the end
    // mark comes first and the old ten entries give way to none.
    empty.uFlags = Record::kCategories;
    empty.flagBits = Record::kFlagAttribute3Empty;
    api::VX_UpdateGroup(group, &empty);
    EXPECT_THAT(group->categories, IsEmpty());
    EXPECT_TRUE(group->attribute3Empty);

    // Beyond ten, get-info copies no more than the record holds.
    group->categories.assign(14, 7);
    Record out;
    api::VX_GetGroupInfo(group, &out);
    EXPECT_THAT(out.categoryIds, ElementsAre(7, 7, 7, 7, 7, 7, 7, 7, 7, 7));
    api::VX_ReleaseGroup(group);
}

// Contacts are told because their standing in the group changed, even though their own data did
// not. The order in which the two are told is left open, hence the counting.
TEST_F(ApiGroupsTest, NewOwnerAndPreviousOwnerAreToldTheyChanged) {
    Q::Contact* oldOwner = makeContact(5);
    Q::Contact* newOwner = makeContact(6);
    Q::Contact* bystander = makeContact(7);
    Q::Group* group = api::VX_CreateGroup(nullptr);
    for (Q::Contact* contact : {oldOwner, newOwner, bystander}) {
        api::VX_AddGroupMember(group, contact);
    }
    // Written straight into the group so that the old owner is in place without any notification.
    // The observers are added after this for the same reason.
    group->ownerId = 5;
    ChangeCounter observer;
    for (Q::Contact* contact : {oldOwner, newOwner, bystander}) {
        contact->addObserver(&observer);
    }

    Record owner;
    owner.uFlags = Record::kOwnerId;
    owner.ownerId = 6;
    api::VX_UpdateGroup(group, &owner);
    EXPECT_EQ(group->ownerId, 6);
    EXPECT_EQ(std::count(observer.told.begin(), observer.told.end(), oldOwner), 1);
    EXPECT_EQ(std::count(observer.told.begin(), observer.told.end(), newOwner), 1);
    EXPECT_EQ(std::count(observer.told.begin(), observer.told.end(), bystander), 0);

    // The contacts outlive this local observer, so they must not keep a pointer to it.
    for (Q::Contact* contact : {oldOwner, newOwner, bystander}) {
        contact->removeObserver(&observer);
    }
    api::VX_ReleaseGroup(group);
}

// A group belongs to the user's own account when its service is myService. For such a group the
// setting is stored under its id in the profile and sent; otherwise it stays in the group object.
TEST_F(ApiGroupsTest, UserSettingsOfOwnGroupsGoToTheProfileAndTheServer) {
    Record own;
    // The service and the id have to arrive together with the setting: the first decides whether
    // anything is sent, the second is part of the key.
    own.uFlags = Record::kService | Record::kGroupId | Record::kUserSettings;
    own.hService = myService;
    own.groupId = 42;
    own.uUserSettings = 1;
    Q::Group* group = api::VX_CreateGroup(&own);
    EXPECT_EQ(group->userSettings, 1u);
    EXPECT_THAT(sentUpdates, ElementsAre(qvtest::MapEntry("user_data.extgroup.42", "1")));
    char* value = nullptr;
    std::uint32_t length = 0;
    // The path has no "user_data" in front, unlike the key sent to the server, because the lookup
    // already starts inside that map. The value comes back as an allocation that DataMap_FreeValue
    // gives back.
    DataMap_GetPathValue(api::MyProfileUserData(), "extgroup.42", &value, &length);
    ASSERT_EQ(length, 1u);
    EXPECT_STREQ(value, "1");
    DataMap_FreeValue(&value);

    // Back to 0: the profile drops the entry, the server is told "0".
    own.uFlags = Record::kUserSettings;
    // Only the setting is masked this time; the group remembers its service and id from the
    // creation.
    own.uUserSettings = 0;
    api::VX_UpdateGroup(group, &own);
    EXPECT_EQ(sentUpdates.back(), qvtest::MapEntry("user_data.extgroup.42", "0"));
    // Called without a buffer, the function gives the size needed. Zero means that the whole map
    // is empty, so no hollow "extgroup" entry is left behind either.
    EXPECT_EQ(DataMap_Serialise(api::MyProfileUserData(), nullptr, 0), 0u);

    // A group of no service (or another) keeps its settings to itself.
    sentUpdates.clear();
    Record foreign;
    foreign.uFlags = Record::kUserSettings;
    foreign.uUserSettings = 1;
    Q::Group* other = api::VX_CreateGroup(&foreign);
    EXPECT_EQ(other->userSettings, 1u);
    EXPECT_THAT(sentUpdates, IsEmpty());
    api::VX_ReleaseGroup(other);
    api::VX_ReleaseGroup(group);
}

// Follows the count of group 9 step by step: 2 after creation in the store, 3 with a second
// lookup, back to 2 after its release, 3 and 2 again for the VX_GetGroupEx lookup, and 1 at the
// end.
TEST_F(ApiGroupsTest, StoreLookupsHandOutOneReferenceEach) {
    EXPECT_EQ(api::VX_GetGroup(9, false), nullptr);

    Q::Group* made = api::VX_GetGroup(9, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 9);
    EXPECT_EQ(made->refCount(), 2) << "the store's and the caller's";
    Q::Group* again = api::VX_GetGroup(9, false);
    EXPECT_EQ(again, made);
    EXPECT_EQ(made->refCount(), 3);
    api::VX_ReleaseGroup(again);
    // Neither this group nor the loose one below has any member contacts. What sets the two
    // answers apart here is being in the store.
    EXPECT_TRUE(api::VX_IsMemberOfGroup(made));

    // Made but not inserted: the caller's reference is its only one.
    Q::Group* loose = api::VX_GetGroupEx(10, true, false);
    EXPECT_EQ(loose->refCount(), 1);
    EXPECT_FALSE(api::VX_IsMemberOfGroup(loose));
    EXPECT_EQ(api::VX_GetGroup(10, false), nullptr);
    // Found in the store, insert or not, it gets one reference.
    Q::Group* found = api::VX_GetGroupEx(9, false, false);
    EXPECT_EQ(found->refCount(), 3);
    api::VX_ReleaseGroup(found);

    // Reading takes no reference.
    Record info;
    api::VX_GetGroupInfo(made, &info);
    EXPECT_EQ(api::VX_GetGroupId(made), 9);
    EXPECT_EQ(made->refCount(), 2);

    // Retain and release also serve contacts; null is ignored.
    Q::Contact* contact = makeContact(1);
    EXPECT_EQ(api::VX_RetainGroup(contact), contact);
    EXPECT_EQ(contact->refCount(), 2);
    api::VX_ReleaseGroup(contact);
    EXPECT_EQ(api::VX_RetainGroup(nullptr), nullptr);
    api::VX_ReleaseGroup(nullptr);

    api::VX_ReleaseGroup(loose);
    api::VX_ReleaseGroup(made);
    // Reading the group after the caller's release is possible only because the store still holds
    // its reference.
    EXPECT_EQ(made->refCount(), 1);
}

TEST_F(ApiGroupsTest, DeleteMarksTheGroupLeftAndDropsTheStoresReference) {
    Record own;
    // No group id in the mask: the store lookup has already given the group its id 42.
    own.uFlags = Record::kService | Record::kUserSettings;
    own.hService = myService;
    own.uUserSettings = 1;
    Q::Group* group = api::VX_GetGroup(42, true);
    api::VX_UpdateGroup(group, &own);
    // Setting the value to 1 has sent an update of its own, which must not be mixed with the one
    // that deletion sends.
    sentUpdates.clear();
    qvtest::EventRecorder groupsChanged("groups.changed");
    // Counted while the group exists, so that the last release must bring the number down by
    // exactly one.
    const std::uint64_t live = Q::Debug::Instance()->LiveObjects();

    // Deleting an id that is not in the store raises no event.
    api::VX_DeleteGroup(43);
    EXPECT_THAT(groupsChanged.arguments, IsEmpty());

    api::VX_DeleteGroup(42);
    EXPECT_THAT(groupsChanged.arguments, ElementsAre(nullptr));
    // The setting goes back to 0 with the deletion, and the server is told so. The store's
    // reference is gone, so the count falls from 2 to 1 and the group can still be read here.
    EXPECT_EQ(group->state, 2);
    EXPECT_EQ(group->userSettings, 0u);
    EXPECT_THAT(sentUpdates, ElementsAre(qvtest::MapEntry("user_data.extgroup.42", "0")));
    EXPECT_FALSE(api::VX_IsMemberOfGroup(group));
    EXPECT_EQ(group->refCount(), 1) << "the caller's reference keeps it alive";

    // The group has left the store, so a second deletion finds nothing and the event count stays
    // at one.
    api::VX_DeleteGroup(42);
    EXPECT_EQ(groupsChanged.arguments.size(), 1u);
    api::VX_ReleaseGroup(group);
    EXPECT_EQ(Q::Debug::Instance()->LiveObjects(), live - 1);
}

// Kicked (the server tells the others of the member leaving, not him), banned or gone by his
// own choice: the user leaves the group's member count, and the lists that show it redraw.
TEST_F(ApiGroupsTest, TheUserOutOfAGroupLeavesItsMemberCount) {
    me = makeContact(1);
    Record own;
    own.uFlags = Record::kService;
    own.hService = myService;
    Q::Group* group = api::VX_GetGroup(42, true);
    api::VX_UpdateGroup(group, &own);
    api::VX_AddGroupMember(group, me);
    for (long long id = 2; id <= 5; ++id) {
        api::VX_AddGroupMember(group, makeContact(id));
    }
    ASSERT_EQ(group->memberCount(), 5u);
    // Created after the members joined, so that it records the deletion alone.
    qvtest::EventRecorder contactChanged("contact.changed");

    // Five members were loaded, the user among them; deletion takes out just him and leaves four.
    // The lookup's own reference keeps the group readable for the checks that follow.
    api::VX_DeleteGroup(42);
    EXPECT_EQ(group->memberCount(), 4u);
    EXPECT_FALSE(group->memberCapability(me, nullptr));
    EXPECT_THAT(contactChanged.arguments, ElementsAre(me));
    EXPECT_EQ(group->state, 2);
    api::VX_ReleaseGroup(group);
}

TEST_F(ApiGroupsTest, GroupIdsAreWalkedInOrder) {
    long long id = -1;
    EXPECT_FALSE(api::VX_GetFirstGroupId(&id));
    EXPECT_EQ(id, -1);
    for (long long made : {30, 0, 12}) {
        // Only the caller's reference is given up; the store keeps each group for the walk.
        api::VX_ReleaseGroup(api::VX_GetGroup(made, true));
    }
    ASSERT_TRUE(api::VX_GetFirstGroupId(&id));
    std::vector<long long> walked{id};
    // 0 ends the walk although it is also a valid id. Here group 0 is the smallest, so it comes
    // from VX_GetFirstGroupId, and the walk goes 0, 12, 30 and then stops.
    while ((id = api::VX_GetNextGroupId(id)) != 0) {
        walked.push_back(id);
    }
    EXPECT_THAT(walked, ElementsAre(0, 12, 30));
    // The next id is found from an existing one: from 13 the walk does not go on to 30.
    EXPECT_EQ(api::VX_GetNextGroupId(13), 0) << "an id not in the store";
}

TEST_F(ApiGroupsTest, MembersAreListedWithTheOwnerAs33) {
    Q::Group* group = api::VX_CreateGroup(nullptr);
    Q::Contact* a = makeContact(1);
    Q::Contact* b = makeContact(2);
    Q::Contact* c = makeContact(3);
    api::VX_AddGroupMember(group, a);
    std::uint32_t mod = Q::kCapabilityModerator;
    api::VX_SetGroupMember(group, b, &mod);
    api::VX_AddGroupMember(group, c);
    EXPECT_EQ(a->refCount(), 2) << "the group holds its members";
    // An owner named after the members joined: stored as member, reported as owner.
    group->ownerId = 3;

    std::uint32_t count = 0;
    // Without arrays the call only gives the number of members, which is how a caller learns the
    // size to allocate.
    api::VX_GetGroupMembers(group, nullptr, nullptr, &count);
    EXPECT_EQ(count, 3u);

    Q::Contact* contacts[3] = {};
    std::uint32_t capabilities[3] = {};
    // The count goes both ways: the room in the arrays on the way in, the number of entries filled
    // on the way out.
    api::VX_GetGroupMembers(group, contacts, capabilities, &count);
    ASSERT_EQ(count, 3u);
    std::vector<std::pair<long long, std::uint32_t>> listed;
    for (std::uint32_t i = 0; i < count; ++i) {
        listed.emplace_back(contacts[i]->id, capabilities[i]);
    }
    // Sorted because the order of the listing is not part of what is tested.
    std::sort(listed.begin(), listed.end());
    EXPECT_THAT(listed, ElementsAre(std::pair<long long, std::uint32_t>{1, 0},
                                    std::pair<long long, std::uint32_t>{2, 2},
                                    std::pair<long long, std::uint32_t>{3, 33}));
    EXPECT_EQ(a->refCount(), 2) << "listing takes no reference";
    std::uint32_t stored = 99;
    EXPECT_TRUE(api::VX_GetGroupMemberCapability(group, c, &stored));
    EXPECT_EQ(stored, 0u);

    // A short array is filled no further than the count.
    Q::Contact* one[2] = {nullptr, nullptr};
    count = 1;
    api::VX_GetGroupMembers(group, one, nullptr, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_NE(one[0], nullptr);
    EXPECT_EQ(one[1], nullptr);

    api::VX_RemoveGroupMember(group, b);
    EXPECT_FALSE(api::VX_IsGroupMember(group, b));
    EXPECT_FALSE(api::VX_GetGroupMemberCapability(group, b, nullptr));
    EXPECT_EQ(b->refCount(), 1);

    ChangeCounter observer;
    group->addObserver(&observer);
    api::VX_ClearGroupMembers(group);
    // Two members were still in the group, yet clearing tells the observer once, not once for each
    // of them.
    EXPECT_THAT(observer.told, ElementsAre(group));
    EXPECT_EQ(a->refCount(), 1);
    count = 0;
    api::VX_GetGroupMembers(group, nullptr, nullptr, &count);
    EXPECT_EQ(count, 0u);
    group->removeObserver(&observer);
    api::VX_ReleaseGroup(group);
}

// The arguments are two pairs, each a switch followed by its value. With both switches on, a
// member has to match both to be removed; with both off, everyone goes.
TEST_F(ApiGroupsTest, MembersAreRemovedFromEveryGroupByServiceAndStatus) {
    VX_SERVICEDATA account;
    ServiceHandle* otherService = api::VX_CreateService(&account);
    Q::Contact* onlineMine = makeContact(1);
    Q::Contact* offlineMine = makeContact(2);
    Q::Contact* foreign = makeContact(3);
    onlineMine->onlineStatus = 1;
    foreign->setService(otherService);
    foreign->onlineStatus = 1;
    Q::Group* first = api::VX_GetGroup(1, true);
    Q::Group* second = api::VX_GetGroup(2, true);
    // Puts all three contacts back into both groups before each round. Those still present from
    // the round before are not listed twice.
    const auto fill = [&] {
        for (Q::Group* group : {first, second}) {
            for (Q::Contact* contact : {onlineMine, offlineMine, foreign}) {
                api::VX_AddGroupMember(group, contact);
            }
        }
    };
    const auto ids = [](const Q::Group* group) {
        std::vector<long long> result;
        for (const auto& [contact, data] : group->members()) {
            result.push_back(contact->id);
        }
        std::sort(result.begin(), result.end());
        return result;
    };

    fill();
    // By service only: contacts 1 and 2 are on myService and go, whatever their status.
    api::VX_RemoveGroupMembersWhere(true, myService, false, 0);
    EXPECT_THAT(ids(first), ElementsAre(3));
    EXPECT_THAT(ids(second), ElementsAre(3));

    fill();
    // By status only: 1 and 3 are online and go, whatever their service.
    api::VX_RemoveGroupMembersWhere(false, nullptr, true, 1);
    EXPECT_THAT(ids(first), ElementsAre(2));

    fill();
    // Both conditions: 3 is online but on the other service, and 2 is on myService but not online,
    // so only 1 goes.
    api::VX_RemoveGroupMembersWhere(true, myService, true, 1);
    EXPECT_THAT(ids(second), ElementsAre(2, 3));

    fill();
    api::VX_RemoveGroupMembersWhere(false, nullptr, false, 0);
    EXPECT_THAT(ids(first), IsEmpty());
    EXPECT_THAT(ids(second), IsEmpty());
    EXPECT_EQ(onlineMine->refCount(), 1);

    api::VX_ReleaseGroup(first);
    api::VX_ReleaseGroup(second);
    api::VX_ReleaseService(otherService);
}

} // namespace
