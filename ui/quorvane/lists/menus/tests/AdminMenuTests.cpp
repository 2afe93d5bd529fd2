/*
 * Checks which role entries the administration menu shows as checked or enabled, and what each
 * choice sends. A test puts the user and a contact into a group with chosen states, builds an
 * AdminMenuModel directly and reads its items or calls perform. Ordinary choices must end up in
 * adminCalls_, while those of the proxy form must end up in outgoing_ as text messages. Where a
 * request is expected on one path, the tests often check that the other stayed empty.
 */
#include "ui/quorvane/lists/menus/tests/MenuFixture.h"

#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "ui/quorvane/lists/menus/AdminMenuModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace menutest {
namespace {

using lists::AdminMenuModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Not a member of the group at all.
constexpr std::uint32_t kOutsider = 0xFFFF;

// The constructor arguments used throughout are contact, group, proxy, shift and optionally the
// services; the two booleans are easy to swap.
class AdminMenuTest : public MenuFixture {
protected:
    // A fresh group in which the user has ownState and contact 1 memberState.
    Q::Group* groupWith(std::uint32_t ownState, std::uint32_t memberState) {
        // A new id for each call keeps states set for one table row out of the next. The "this->"
        // is needed because the local variable hides the method of the same name.
        Q::Group* const group = this->group(nextGroupId_++);
        // An outsider is not entered at all, which differs from a plain member, who is entered
        // with state 0.
        if (ownState != kOutsider) {
            setMember(group, me(), ownState);
        }
        setMember(group, contact(1), memberState);
        return group;
    }

    std::int64_t nextGroupId_ = 10;
};

TEST_F(AdminMenuTest, MarksTheMembersRolesAndEnablesWhatTheUserMayDo) {
    struct Case {
        const char* name;
        std::uint32_t own;
        std::uint32_t member;
        bool shift;
        bool proxy;
        std::vector<std::string> items;
    };
    // The states are 33 for the owner, 1 admin, 2 moderator, 4 banned, 8 silenced and 0 a plain
    // member. 33 is 32 + 1 and so contains the admin's 1, which is why "Admin" is checked for an
    // owner too.
    const std::vector<Case> cases = {
        {"owner on moderator",
         33,
         2,
         false,
         false,
         {"Admin", "Mod [x]", "Silence (off)", "Kick (off)", "Ban (off)"}},
        {"owner on member", 33, 0, false, false, {"Admin", "Mod", "Silence", "Kick", "Ban"}},
        {"owner on banned",
         33,
         4,
         false,
         false,
         {"Admin (off)", "Mod (off)", "Silence (off)", "Kick (off)", "Ban [x]"}},
        {"admin on silenced",
         1,
         8,
         false,
         false,
         {"Admin (off)", "Mod (off)", "Silence [x]", "Kick", "Ban"}},
        {"admin on owner",
         1,
         33,
         false,
         false,
         {"Admin [x] (off)", "Mod (off)", "Silence (off)", "Kick (off)", "Ban (off)"}},
        {"moderator on member",
         2,
         0,
         false,
         false,
         {"Admin (off)", "Mod (off)", "Silence", "Kick", "Ban"}},
        {"moderator on admin",
         2,
         1,
         false,
         false,
         {"Admin [x] (off)", "Mod (off)", "Silence (off)", "Kick (off)", "Ban (off)"}},
        {"member on member",
         0,
         0,
         false,
         false,
         {"Admin (off)", "Mod (off)", "Silence (off)", "Kick (off)", "Ban (off)"}},
        {"outsider on member",
         kOutsider,
         0,
         false,
         false,
         {"Admin (off)", "Mod (off)", "Silence (off)", "Kick (off)", "Ban (off)"}},
        // Shift held while opening enables everything, whatever the states.
        {"outsider with shift",
         kOutsider,
         0,
         true,
         false,
         {"Admin", "Mod", "Silence", "Kick", "Ban"}},
        {"admin on owner with shift",
         1,
         33,
         true,
         false,
         {"Admin [x]", "Mod", "Silence", "Kick", "Ban"}},
        {"proxy admin",
         kOutsider,
         2,
         false,
         true,
         {"Admin", "Mod [x]", "Silence", "Kick", "Ban", "-", "Make Owner"}},
    };
    for (const Case& test : cases) {
        // The model is built anew for each row, since the proxy and shift settings are given to
        // its constructor.
        const AdminMenuModel menu(contact(1), groupWith(test.own, test.member), test.proxy,
                                  test.shift);
        EXPECT_EQ(describe(menu.items(), true), test.items) << test.name;
    }
}

TEST_F(AdminMenuTest, ChoosingARoleTheMemberHoldsTakesItAway) {
    struct Case {
        std::uint32_t member;
        std::int32_t chosen;
        std::int32_t sent;
    };
    // Sending 0 takes the role away, so a moderator given "Mod" again becomes a plain member.
    // Another role replaces the old one instead of being added: banning a silenced member sends 4,
    // not 8 + 4 = 12.
    const std::vector<Case> cases = {
        {2, AdminMenuModel::kMod, 0},
        {2, AdminMenuModel::kAdmin, 1},
        {1, AdminMenuModel::kAdmin, 0},
        {8, AdminMenuModel::kSilence, 0},
        {0, AdminMenuModel::kBan, 4},
        {8, AdminMenuModel::kBan, 4},
        // Banning a banned member kicks it.
        {4, AdminMenuModel::kBan, 16},
        {0, AdminMenuModel::kKick, 16},
        {8, AdminMenuModel::kKick, 16},
    };
    for (const Case& test : cases) {
        // Emptied for each row, so that index 0 is this row's call.
        adminCalls_.clear();
        Q::Group* const group = groupWith(33, test.member);
        // No services are passed, so there is nothing to ask through and even the kicks are sent
        // at once.
        AdminMenuModel menu(contact(1), group, false, false);
        menu.perform(test.chosen);
        ASSERT_EQ(adminCalls_.size(), 1U);
        EXPECT_EQ(adminCalls_[0].action, test.sent)
            << "state " << test.member << ", chose " << test.chosen;
        EXPECT_EQ(adminCalls_[0].target, contact(1));
        EXPECT_EQ(adminCalls_[0].group, group);
    }
    // Only the proxy form of the menu talks through messages.
    EXPECT_THAT(outgoing_, IsEmpty());
}

// A kick (chosen, or a banned member's Ban) asks "Kick member '<name>'?" first; Cancel, the
// default, sends nothing. Other actions ask nothing.
TEST_F(AdminMenuTest, AKickAsksFirstWithCancelTheDefault) {
    const lists::MenuServices withAlerts = services();
    // Both pairs must lead to the same request, 16: a kick of a plain member, and a ban chosen for
    // a member already banned (4).
    for (const auto& [state, chosen] : {std::pair{0U, std::int32_t{AdminMenuModel::kKick}},
                                        std::pair{4U, std::int32_t{AdminMenuModel::kBan}}}) {
        adminCalls_.clear();
        Q::Group* const group = groupWith(33, state);
        AdminMenuModel menu(contact(1), group, false, false, withAlerts);
        // Button 0 is Cancel and 1 is Kick. Cancel goes first, so the check for no calls in the
        // second pass also proves that cancelling sent nothing.
        for (const int button : {0, 1}) {
            menu.perform(chosen);
            ASSERT_EQ(alerts_.unanswered(), 1U);
            const ui::Alert& asked = alerts_.alerts().back();
            EXPECT_TRUE(asked.message.startsWith(QStringLiteral("Kick member '")));
            EXPECT_EQ(asked.buttons, (QStringList{"Cancel", "Kick"}));
            EXPECT_THAT(adminCalls_, IsEmpty());
            ASSERT_TRUE(alerts_.answer(button));
        }
        // One call after two questions: only the second answer sent something.
        ASSERT_EQ(adminCalls_.size(), 1U);
        EXPECT_EQ(adminCalls_[0].action, 16);
    }
    // Answered alerts stay in the list, so it holds four by now, two states times two buttons.
    // Only an unchanged count shows that "Mod" did not ask.
    const std::size_t asked = alerts_.alerts().size();
    AdminMenuModel menu(contact(1), groupWith(33, 0), false, false, withAlerts);
    menu.perform(AdminMenuModel::kMod);
    EXPECT_EQ(alerts_.alerts().size(), asked);
    // The list was last cleared at the start of the second pair, so its kick is still at index 0
    // and the new call follows it.
    ASSERT_EQ(adminCalls_.size(), 2U);
    EXPECT_EQ(adminCalls_[1].action, 2);
}

TEST_F(AdminMenuTest, StaffGetTheProxyAdminSubmenu) {
    Q::Group* const group = groupWith(0, 0);
    const auto tail = [&](bool proxy) {
        const AdminMenuModel menu(contact(1), group, proxy, false);
        const auto items = describe(menu.items());
        // Skips the five role entries and leaves what comes after them, if anything. The list must
        // have at least five items for this.
        return std::vector<std::string>(items.begin() + 5, items.end());
    };
    EXPECT_THAT(tail(false), IsEmpty());
    api::VX_SetVariableInt("my_profile/privileges", 0x200000);
    EXPECT_THAT(tail(false), IsEmpty());
    // Differs from the value before only by 0x1000, and that bit is what makes the submenu appear.
    api::VX_SetVariableInt("my_profile/privileges", 0x201000);
    EXPECT_THAT(tail(false), ElementsAre("-", "ProxyAdmin>"));
    // The proxy-admin menu itself has no further submenu.
    EXPECT_THAT(tail(true), ElementsAre("-", "Make Owner"));
}

TEST_F(AdminMenuTest, ProxyAdminSendsAPrivateMessageToTheProxyAccount) {
    // Makes the fake lookup return a contact for this id; without it no message could be
    // addressed.
    knownIds_.insert(AdminMenuModel::kProxyContactId);
    // This id and the group's are both above the 32-bit range, so a narrowing anywhere on the way
    // would show in the payload.
    Q::Contact* const member = contact(9000000001);
    Q::Group* const group = this->group(5000000000);
    setMember(group, member, 2);
    AdminMenuModel menu(member, group, true, false);

    // "Make Owner" shares bits with the moderator flag and still goes out as itself.
    menu.perform(AdminMenuModel::kOwner);
    menu.perform(AdminMenuModel::kMod);
    ASSERT_EQ(outgoing_.size(), 2U);
    // 666 is 512 + 128 + 16 + 8 + 2 and so contains the moderator's 2, which this member holds. It
    // must still not be taken for a held role and turned into 0, as happens to "Mod" in the next
    // message.
    EXPECT_EQ(outgoing_[0].payload, "proxyGID:5000000000:UID:9000000001:AID:666:");
    EXPECT_EQ(outgoing_[1].payload, "proxyGID:5000000000:UID:9000000001:AID:0:");
    for (const OutgoingMessage& message : outgoing_) {
        EXPECT_EQ(message.target, contact(AdminMenuModel::kProxyContactId));
        EXPECT_EQ(message.type, "text/plain");
        EXPECT_TRUE(message.complete);
    }
    // Only the first lookup is checked, so the model may look the contact up once or for each
    // message.
    ASSERT_FALSE(lookups_.empty());
    EXPECT_EQ(lookups_[0].id, AdminMenuModel::kProxyContactId);
    EXPECT_TRUE(lookups_[0].create);
    EXPECT_THAT(adminCalls_, IsEmpty());
}

TEST_F(AdminMenuTest, ProxyAdminSendsNothingForOtherAccountsOrWithoutTheProxyContact) {
    Q::Group* const group = this->group(7);
    Q::Contact* const stranger = strangerOnOtherService(5);
    setMember(group, stranger, 0);
    // A member from another account is turned down before the proxy contact is even looked up.
    AdminMenuModel(stranger, group, true, false).perform(AdminMenuModel::kKick);
    EXPECT_THAT(lookups_, IsEmpty());

    // The proxy contact cannot be had.
    AdminMenuModel(contact(1), groupWith(0, 0), true, false).perform(AdminMenuModel::kKick);
    // Here the lookup did take place, but the id is not in knownIds_, so it gave no contact and
    // the choice ends there.
    EXPECT_EQ(lookups_.size(), 1U);
    EXPECT_THAT(outgoing_, IsEmpty());
    EXPECT_THAT(adminCalls_, IsEmpty());
}

TEST_F(AdminMenuTest, WithoutAGroupTheMenuIsEmptyAndSendsNothing) {
    // Shift would enable every entry, so the empty list can only come from the missing group.
    AdminMenuModel menu(contact(1), nullptr, false, true);
    EXPECT_THAT(menu.items(), IsEmpty());
    menu.adminAction(AdminMenuModel::kKick);
    EXPECT_THAT(adminCalls_, IsEmpty());
}

} // namespace
} // namespace menutest
