/*
 * Checks who may take an admin action on whom in a group, and what is then sent to the service. A
 * table of plain capability numbers covers the rules without a group, and a short test adds a real
 * group's delegation flag. The ModerationTest fixture then builds one group with members of
 * several capabilities, and its tests move the user through capabilities with beMe before asking
 * about the group or a contact. Requests to the service are read back from adminCalls, which has
 * to be cleared between calls for the counts to hold.
 */
#include "core/api/ApiGroupAdmin.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kMember = 0;
constexpr std::uint32_t kAdmin = 1;
constexpr std::uint32_t kMod = 2;
constexpr std::uint32_t kBanned = 4;
constexpr std::uint32_t kSilenced = 8;
constexpr std::uint32_t kKick = 16;
// 33 is 32 + 1, so the owner's value also contains the admin bit. The table below expects 32 alone
// to be refused as an action, even for the owner.
constexpr std::uint32_t kOwner = 33;

// kKick is missing because these tests use it as an action, not as something a target can be.
const std::vector<std::uint32_t> kTargets = {kMember, kAdmin, kMod, kBanned, kSilenced, kOwner};

// A row stands for one check per entry of kTargets: what the allowed list leaves out is expected
// to be refused, and an empty list refuses the action on every target. No list contains kOwner, so
// nobody may act on an owner, not even another actor with 33.
struct Rule {
    std::uint32_t actor;
    std::uint32_t action;
    // Every target capability of kTargets that the action may be taken on.
    std::vector<std::uint32_t> allowed;
};

// Actor capability × action × target capability, with no group given (or one that
// delegates admin rights).
const Rule kRules[] = {
    {kOwner, kAdmin, {kMember, kAdmin, kMod}},
    {kOwner, kMod, {kMember, kAdmin, kMod}},
    {kOwner, kBanned, {kMember, kBanned, kSilenced}},
    {kOwner, kSilenced, {kMember, kSilenced}},
    {kOwner, kKick, {kMember, kSilenced}},
    {kOwner, 0, {}},
    {kOwner, 32, {}},
    {kAdmin, kAdmin, {kMember, kAdmin, kMod}},
    {kAdmin, kMod, {kMember, kAdmin, kMod}},
    {kAdmin, kBanned, {kMember, kBanned, kSilenced}},
    {kAdmin, kSilenced, {kMember, kSilenced}},
    {kAdmin, kKick, {kMember, kSilenced}},
    {kMod, kAdmin, {}},
    {kMod, kMod, {}},
    {kMod, kBanned, {kMember, kBanned, kSilenced}},
    {kMod, kSilenced, {kMember, kSilenced}},
    {kMod, kKick, {kMember, kSilenced}},
    {kMember, kBanned, {}},
    {kMember, kKick, {}},
    {kBanned, kSilenced, {}},
    {kSilenced, kKick, {}},
};

TEST(AdminRulesTest, ActorTargetAndActionDecide) {
    // The 21 rows and 6 targets make 126 checks. For moderator and ban, the targets 0, 4 and 8
    // expect true while 1, 2 and 33 expect false.
    for (const Rule& rule : kRules) {
        for (const std::uint32_t target : kTargets) {
            const bool expected =
                std::find(rule.allowed.begin(), rule.allowed.end(), target) != rule.allowed.end();
            // The call takes actor, target, action, whereas Rule lists the actor and then the
            // action. All three are plain integers, so swapped arguments would still compile.
            EXPECT_EQ(api::VX_CanPerformAdminAction(rule.actor, target, rule.action, nullptr),
                      expected)
                << "actor " << rule.actor << " action " << rule.action << " target " << target;
        }
    }
}

using AdminGroupRulesTest = qvtest::StoreFixture;

// With delegation off, an admin may still make moderators but no further admins; the owner may do
// both.
TEST_F(AdminGroupRulesTest, OnlyTheOwnerMakesAdminsWithoutDelegation) {
    Q::Group* group = api::VX_CreateGroup(nullptr);
    for (const std::uint32_t target : {kMember, kMod}) {
        EXPECT_TRUE(api::VX_CanPerformAdminAction(kOwner, target, kAdmin, group));
        EXPECT_FALSE(api::VX_CanPerformAdminAction(kAdmin, target, kAdmin, group));
        // Other actions of an admin do not depend on delegation.
        EXPECT_TRUE(api::VX_CanPerformAdminAction(kAdmin, target, kMod, group));
    }
    // Delegation is off in a group created from no record, so the loop above needed no setup.
    // Turning it on is all that changes between the refusal there and the permission here.
    group->adminDelegation = true;
    EXPECT_TRUE(api::VX_CanPerformAdminAction(kAdmin, kMember, kAdmin, group));
    api::VX_ReleaseGroup(group);
}

class ModerationTest : public qvtest::ApiObjectsFixture {
protected:
    ModerationTest() {
        me = makeContact(100);
        VX_GROUPDATA record;
        // The mask decides which fields of the record count. Without kOwnerId the ownerId below
        // would be ignored, and contact 1 would join as a plain member.
        record.uFlags = VX_GROUPDATA::kService | VX_GROUPDATA::kOwnerId;
        record.hService = myService;
        record.ownerId = 1;
        group = api::VX_CreateGroup(&record);
        owner = join(1, kMember); // becomes 33
        admin = join(2, kAdmin);
        mod = join(3, kMod);
        member = join(4, kMember);
        silenced = join(5, kSilenced);
        outsider = makeContact(6);
    }
    // The fixture holds the reference that VX_CreateGroup handed out, so it gives back exactly
    // one.
    ~ModerationTest() override { api::VX_ReleaseGroup(group); }

    // Setting a capability for a contact outside the group also adds it. The returned pointer is
    // borrowed; callers do not release it.
    Q::Contact* join(long long id, std::uint32_t capability) {
        Q::Contact* contact = makeContact(id);
        api::VX_SetGroupMember(group, contact, &capability);
        return contact;
    }
    // The constructor leaves the user out of the group, so the first call makes him a member and
    // later calls only change his capability.
    void beMe(std::uint32_t capability) { api::VX_SetGroupMember(group, me, &capability); }

public:
    // Public so that case tables can name them by member pointer.
    Q::Group* group = nullptr;
    Q::Contact* owner = nullptr;
    Q::Contact* admin = nullptr;
    Q::Contact* mod = nullptr;
    Q::Contact* member = nullptr;
    Q::Contact* silenced = nullptr;
    Q::Contact* outsider = nullptr;
};

TEST_F(ModerationTest, TheGroupAsAWhole) {
    EXPECT_FALSE(api::VX_CanModerate(group, nullptr)) << "not a member";
    for (const auto& [capability, expected] : std::vector<std::pair<std::uint32_t, bool>>{
             {kMember, false}, {kSilenced, false}, {kMod, true}, {kAdmin, true}}) {
        beMe(capability);
        EXPECT_EQ(api::VX_CanModerate(group, nullptr), expected) << capability;
    }
    // Without an answer to GetMyHandle nobody moderates...
    me = nullptr;
    EXPECT_FALSE(api::VX_CanModerate(group, nullptr));
    // ...except staff, everywhere.
    for (const int privileges : {0x1000, 0x200000}) {
        // The user is still null here, so the answer can come from the privileges alone. Each of
        // the two values is enough by itself, with or without a group.
        api::VX_SetVariableInt("my_profile/privileges", privileges);
        EXPECT_TRUE(api::VX_CanModerate(group, nullptr));
        EXPECT_TRUE(api::VX_CanModerate(nullptr, outsider));
    }
}

// Moderators reach plain and silenced members, admins also reach moderators, and an admin reaches
// another admin only with delegation.
TEST_F(ModerationTest, OneMember) {
    struct Case {
        std::uint32_t mine;
        bool delegation;
        Q::Contact* ModerationTest::*target;
        bool expected;
    };
    const Case cases[] = {
        {kMod, false, &ModerationTest::member, true},
        {kMod, false, &ModerationTest::silenced, true},
        {kMod, false, &ModerationTest::mod, false},
        {kMod, false, &ModerationTest::admin, false},
        {kMod, false, &ModerationTest::owner, false},
        {kMember, false, &ModerationTest::member, false},
        {kAdmin, false, &ModerationTest::member, true},
        {kAdmin, false, &ModerationTest::mod, true},
        {kAdmin, false, &ModerationTest::owner, false},
        {kAdmin, false, &ModerationTest::admin, false},
        {kAdmin, true, &ModerationTest::admin, true},
        {kAdmin, false, &ModerationTest::outsider, false},
        {kOwner, false, &ModerationTest::admin, true},
    };
    for (const Case& c : cases) {
        // The owner is recognised by id, so the group has to name the user. This stays set and
        // replaces contact 1 as owner, which is why the owner case comes last in the table.
        if (c.mine == kOwner) {
            group->ownerId = me->id;
        }
        beMe(c.mine);
        group->adminDelegation = c.delegation;
        EXPECT_EQ(api::VX_CanModerate(group, this->*c.target), c.expected)
            << "mine " << c.mine << " target " << (this->*c.target)->id;
    }
}

TEST_F(ModerationTest, AdminContactUsesBothCapabilitiesWithoutDelegation) {
    beMe(kAdmin);
    EXPECT_TRUE(api::VX_CanAdminContact(member, group, kAdmin))
        << "the group's delegation flag is not asked";
    EXPECT_FALSE(api::VX_CanAdminContact(owner, group, kKick));
    EXPECT_TRUE(api::VX_CanAdminContact(silenced, group, kKick));
    EXPECT_TRUE(api::VX_CanAdminContact(outsider, group, kBanned)) << "a non-member counts as 0";
    EXPECT_FALSE(api::VX_CanAdminContact(member, nullptr, kKick));
    beMe(kMember);
    EXPECT_FALSE(api::VX_CanAdminContact(member, group, kKick));
}

// Asking for the state a target already has sends the undoing action: silencing a silenced member
// sends 0. A repeated ban is the exception and sends 16 instead. The user has not joined the group
// here, so sending does not depend on his own capability.
TEST_F(ModerationTest, AdminActionsGoToTheServiceAndUndoWhenRepeated) {
    Q::Contact* banned = join(7, kBanned);
    struct Case {
        Q::Contact* target;
        std::uint32_t action;
        std::int32_t sent;
    };
    const Case cases[] = {
        {member, kBanned, 4},   {member, kAdmin, 1},   {silenced, kSilenced, 0},
        {mod, kMod, 0},         {banned, kBanned, 16}, {banned, kSilenced, 8},
        {outsider, kMember, 0}, {member, kKick, 16},
    };
    for (const Case& c : cases) {
        adminCalls.clear();
        EXPECT_TRUE(api::VX_AdminContact(c.target, group, c.action));
        // An assertion that stops the test, because the next lines read the first element.
        ASSERT_EQ(adminCalls.size(), 1u);
        EXPECT_EQ(adminCalls[0].target, c.target);
        EXPECT_EQ(adminCalls[0].group, group);
        EXPECT_EQ(adminCalls[0].action, c.sent) << c.target->id << " " << c.action;
    }
    // Asking changes nothing locally: the server's answer does.
    std::uint32_t capability = 99;
    // The loop asked to ban, promote and kick this member, yet the stored value is still 0. The
    // starting 99 shows that the call really wrote it.
    EXPECT_TRUE(api::VX_GetGroupMemberCapability(group, member, &capability));
    EXPECT_EQ(capability, kMember);

    adminCalls.clear();
    EXPECT_FALSE(api::VX_AdminContact(nullptr, group, kKick));
    EXPECT_FALSE(api::VX_AdminContact(member, nullptr, kKick));
    EXPECT_TRUE(adminCalls.empty());
}

} // namespace
