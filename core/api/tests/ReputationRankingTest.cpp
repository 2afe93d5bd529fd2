/*
 * Checks rankings of contacts by reputation, highest first, with the user placed among them. One
 * ranking draws on the contact list group, whose id is 0, the other on the members of groups with
 * higher ids. Both fill a caller's list with a window around the user and report a rank. The
 * fixture sets up six contacts with 700 down to 200 points and a user who is not yet a member, and
 * the tests vary points, flags and groups from there.
 */
#include "core/api/ReputationRanking.h"

#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class ReputationRankingTest : public qvtest::ApiObjectsFixture {
protected:
    ReputationRankingTest() {
        // Passing true creates the group if needed. The reference that comes back is held for the
        // whole test and released in the destructor.
        contactList = api::VX_GetGroup(0, true);
        for (const std::uint64_t points : {700, 600, 500, 400, 300, 200}) {
            others.push_back(join(contactList, points, 0));
        }
        me = makeContact(1000);
    }
    // Tests that delete the group give up this reference themselves first, then set the pointer to
    // null or fetch the group again.
    ~ReputationRankingTest() override { api::VX_ReleaseGroup(contactList); }

    // The id is derived from the points, so contacts joined in one test need different points. The
    // capability is a by-value copy because the call below wants a pointer to it. Contacts with
    // device type 1 are left out of the rankings, hence the default of 2.
    Q::Contact* join(Q::Group* group, std::uint64_t points, std::uint32_t capability,
                     int device = 2) {
        Q::Contact* contact = makeContact(static_cast<long long>(points) + 1, points);
        contact->deviceType = device;
        api::VX_SetGroupMember(group, contact, &capability);
        return contact;
    }

    // The reputation points of each entry, to read rankings at a glance.
    static std::vector<std::uint64_t> points(const std::vector<Q::Contact*>& list) {
        std::vector<std::uint64_t> result;
        for (const Q::Contact* contact : list) {
            result.push_back(contact->reputation);
        }
        return result;
    }

    Q::Group* contactList = nullptr;
    std::vector<Q::Contact*> others;
};

TEST_F(ReputationRankingTest, WindowAroundTheUser) {
    struct Case {
        std::uint64_t mine;
        std::size_t window;
        std::vector<std::uint64_t> expected;
        // The place of the first listed entry, counted from 1, not the user's own place. With 450
        // points and a window of 3 the user is fourth, but the list starts at the third entry, so
        // the rank is 3.
        int rank;
    };
    const Case cases[] = {
        // First: the window starts at the top.
        {1000, 3, {1000, 700, 600}, 1},
        // Last: the window ends at the bottom.
        {50, 3, {300, 200, 50}, 5},
        // Inside: half the window before the user.
        {450, 3, {500, 450, 400}, 3},
        {650, 3, {700, 650, 600}, 1},
        {250, 3, {300, 250, 200}, 5},
        // Moved back so that it ends inside the list.
        {250, 4, {400, 300, 250, 200}, 4},
        // A window larger than the list is the list.
        {450, 10, {700, 600, 500, 450, 400, 300, 200}, 1},
        // Equal points: the user after the others.
        {400, 3, {400, 400, 300}, 4},
        // Window 0: everything.
        {450, 0, {700, 600, 500, 450, 400, 300, 200}, 1},
    };
    for (const Case& c : cases) {
        // The user is no member of the group here, so the ranking itself has to add them to the
        // six candidates.
        me->reputation = c.mine;
        std::vector<Q::Contact*> list;
        int rank = -1;
        api::VX_GetContactReputationRanking(list, c.window, &rank);
        EXPECT_THAT(points(list), ElementsAreArray(c.expected)) << c.mine << " " << c.window;
        EXPECT_EQ(rank, c.rank) << c.mine << " " << c.window;
    }
    me->reputation = 400;
    std::vector<Q::Contact*> all;
    api::VX_GetContactReputationRankingAll(all);
    ASSERT_EQ(all.size(), 7u);
    // Positions 3 and 4 both have 400 points, so the points alone cannot show who comes first; the
    // pointers do.
    EXPECT_EQ(all[4], me);
    EXPECT_EQ(all[3], others[3]);
}

TEST_F(ReputationRankingTest, ContactCandidatesLeaveOutTheUserFlaggedMembersAndBots) {
    // These three have more points than anybody else, so one wrongly let in would appear at the
    // top of the list.
    join(contactList, 900, 0x100);
    join(contactList, 901, 0x400 | 1);
    join(contactList, 902, 0, 1);
    std::uint32_t capability = 0;
    // The user now is a member as well, but must still appear once. It also makes the reference
    // count of 2 at the end hold for the user like the others.
    api::VX_SetGroupMember(contactList, me, &capability);
    me->reputation = 100;
    std::vector<Q::Contact*> list;
    api::VX_GetContactReputationRankingAll(list);
    EXPECT_THAT(points(list), ElementsAre(700, 600, 500, 400, 300, 200, 100));
    const auto taken = api::VX_GetGroup(0, false);
    EXPECT_EQ(taken->refCount(), 3) << "no reference taken for the entries' group either";
    api::VX_ReleaseGroup(taken);
    for (const Q::Contact* contact : list) {
        EXPECT_EQ(contact->refCount(), 2) << "the test's and the group's, none for the list";
    }
}

TEST_F(ReputationRankingTest, WithoutTheUserOrCandidates) {
    // The entry and the 7 are there to show that nothing is touched when there is no user.
    std::vector<Q::Contact*> list = {others[0]};
    int rank = 7;
    Q::Contact* const mine = me;
    me = nullptr;
    api::VX_GetContactReputationRanking(list, 3, &rank);
    EXPECT_THAT(list, ElementsAre(others[0])) << "left as it was";
    EXPECT_EQ(rank, 7);

    me = mine;
    api::VX_ClearGroupMembers(contactList);
    api::VX_GetContactReputationRanking(list, 3, &rank);
    // With a user but no other candidates the list is emptied, not filled with the user alone.
    EXPECT_THAT(list, IsEmpty());
}

TEST_F(ReputationRankingTest, ContactListGroupIsMadeWhenAbsent) {
    // The test's reference has to go before the group is deleted, so that no old group stays in
    // use.
    api::VX_ReleaseGroup(contactList);
    api::VX_DeleteGroup(0);
    contactList = nullptr;
    std::vector<Q::Contact*> list;
    api::VX_GetContactReputationRanking(list, 0, nullptr);
    EXPECT_THAT(list, IsEmpty());
    // Passing false creates nothing, so finding the group proves that the ranking made it. The
    // reference is kept for the destructor to release.
    contactList = api::VX_GetGroup(0, false);
    EXPECT_NE(contactList, nullptr);
}

TEST_F(ReputationRankingTest, GroupRankingTakesEachMemberOfTheLaterGroupsOnce) {
    Q::Group* chess = api::VX_GetGroup(5, true);
    Q::Group* go = api::VX_GetGroup(9, true);
    Q::Group* before = api::VX_GetGroup(-3, true);
    Q::Contact* both = join(chess, 450, 0);
    // The same contact is in both groups and must be listed once.
    api::VX_AddGroupMember(go, both);
    join(go, 350, 2);
    // Left out for the ban, the next for its device type, and the one with 900 points because its
    // group's id, -3, is below that of the contact list.
    join(go, 800, Q::kCapabilityBanned);
    join(go, 810, 0, 1);
    join(before, 900, 0);
    std::uint32_t capability = 0;
    api::VX_SetGroupMember(chess, me, &capability);
    me->reputation = 400;

    std::vector<Q::Contact*> list;
    int rank = 0;
    api::VX_GetGroupReputationRanking(list, 0, &rank);
    // The contact list's own members, 700 down to 200, are missing too: this ranking starts with
    // the groups after it.
    EXPECT_THAT(points(list), ElementsAre(450, 400, 350));
    EXPECT_EQ(list[1], me);
    EXPECT_EQ(rank, 1);

    // Only while the contact list group exists.
    api::VX_ReleaseGroup(contactList);
    contactList = nullptr;
    api::VX_DeleteGroup(0);
    api::VX_GetGroupReputationRanking(list, 0, &rank);
    // The groups 5 and 9 still have their members, yet the earlier entries are cleared and nothing
    // replaces them.
    EXPECT_THAT(list, IsEmpty());

    for (Q::Group* group : {chess, go, before}) {
        api::VX_ReleaseGroup(group);
    }
}

} // namespace
