/*
 * Tests the service menu: which entries it builds for an account and what a chosen entry sets off.
 * The fixture answers the status requests, notes them in presenceCalls_ and replies as
 * presenceResult_ says, while windows_ records the windows and the Facebook logout that the menu
 * asks for. The tests compare these records, so they are cleared wherever an earlier step would
 * show up in the next comparison. A menu opened without an account works on the user's own one.
 */
#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Records.h"
#include "ui/quorvane/lists/home/MnuService.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using lists::MnuService;
using Calls = std::vector<std::string>;

class ServiceMenuTest : public hometest::HomeFixture {
protected:
    // A derived destructor runs before that of its base, so the extra accounts are released while
    // the fixture is still whole.
    ~ServiceMenuTest() override {
        for (ServiceHandle* const service : accounts_) {
            api::VX_ReleaseService(service);
        }
    }

    // Another account, answered by the fixture's commands; released with the test.
    ServiceHandle* addAccount() {
        // Only the user name is flagged as filled in. The account is hooked up to the fixture
        // before it is returned, so that requests to it land in presenceCalls_ too.
        VX_SERVICEDATA record{};
        record.uFlags = VX_SERVICEDATA::kUserName;
        record.szUserName = "second";
        ServiceHandle* service = api::VX_CreateService(&record);
        answerCommandsOf(service);
        accounts_.push_back(service);
        return service;
    }

    // Holds the reference that each VX_CreateService call returned; the destructor releases each
    // one once.
    std::vector<ServiceHandle*> accounts_;

    // Keeps only the entries that set a status, in menu order, so an edit or delete entry does not
    // disturb the comparison. Each pair is the status number and its tick.
    static std::vector<std::pair<int, bool>> statuses(const MnuService& menu) {
        std::vector<std::pair<int, bool>> shown;
        for (const MnuService::Entry& entry : menu.items()) {
            if (entry.action == MnuService::Action::SetState) {
                shown.emplace_back(entry.tag, entry.checked);
            }
        }
        return shown;
    }
};

TEST_F(ServiceMenuTest, EntriesInOrderWithTheDesiredStatusChecked) {
    // Of the two values 1 and 5, the tick must follow the second: it lands on Busy, not on Online.
    setMyService(1, 5);
    const MnuService menu(nullptr, windows_);
    EXPECT_EQ(menu.title(), QStringLiteral("Service"));
    // Status numbers do not run in menu order: Busy is 5 but comes third, and Offline is 0 but
    // comes last. An index into items() is therefore not a status.
    EXPECT_EQ(statuses(menu), (std::vector<std::pair<int, bool>>{
                                  {1, false}, {2, false}, {5, true}, {3, false}, {0, false}}));
    std::vector<std::string> titles;
    std::vector<bool> separators;
    for (const MnuService::Entry& entry : menu.items()) {
        titles.push_back(entry.title.toStdString());
        separators.push_back(entry.separatorBefore);
    }
    // Opened without an account: no "Edit Service...".
    EXPECT_EQ(titles, (std::vector<std::string>{"Online", "Away", "Busy", "Invisible", "Offline"}));
    EXPECT_EQ(separators, (std::vector<bool>{false, true, false, false, true}));
    EXPECT_EQ(menu.hService(), myService);
}

TEST_F(ServiceMenuTest, GivenAccountAddsEditServiceWhichOpensOnlyInSettledStates) {
    MnuService menu(myService, windows_);
    ASSERT_EQ(menu.items().size(), 6U);
    const MnuService::Entry edit = menu.items().back();
    EXPECT_EQ(edit.title, QStringLiteral("Edit Service..."));
    EXPECT_TRUE(edit.separatorBefore);

    // No single threshold fits this table: 0 opens the window, 10 and 40 do not, 50 to 100 do
    // again, and the values from 110 up do not.
    const std::pair<int, bool> states[] = {{0, true},    {10, false}, {40, false}, {50, true},
                                           {60, true},   {70, true},  {100, true}, {110, false},
                                           {160, false}, {140, false}};
    for (const auto& [state, opens] : states) {
        SCOPED_TRACE(state);
        windows_.calls.clear();
        // The variable changes after the menu was built, yet the outcome follows it, so the state
        // is read at the click and not at construction.
        api::VX_SetVariableInt("connection.state", state);
        menu.itemClicked(edit);
        EXPECT_EQ(windows_.calls, opens ? Calls{"edit service"} : Calls{});
    }
    EXPECT_EQ(windows_.editedService, myService);
}

TEST_F(ServiceMenuTest, MenuHoldsItsOwnReferenceOfTheAccount) {
    const std::uint32_t before = api::VX_GetRefCount(myService);
    {
        // The inner block ends the menu's life before the second count, which shows that its
        // destructor gives the reference back.
        const MnuService menu(myService, windows_);
        EXPECT_EQ(api::VX_GetRefCount(myService), before + 1);
    }
    EXPECT_EQ(api::VX_GetRefCount(myService), before);
}

TEST_F(ServiceMenuTest, ChoosingAStatusAsksTheAccountAndHandlesRefusalAndFacebook) {
    MnuService menu(nullptr, windows_);
    // Entry 1 is Away, status 2, and entry 4 below is Offline, status 0.
    menu.itemClicked(menu.items()[1]);
    EXPECT_EQ(presenceCalls_,
              (std::vector<std::pair<ServiceHandle*, std::int32_t>>{{myService, 2}}));
    EXPECT_TRUE(windows_.calls.empty());

    // Offline for the user's own account also ends the Facebook session.
    menu.itemClicked(menu.items()[4]);
    EXPECT_EQ(presenceCalls_.back().second, 0);
    EXPECT_EQ(windows_.calls, Calls{"facebook logout"});

    // A refused status opens the account window.
    windows_.calls.clear();
    // A result of 0 is a refusal. The call below goes to setState directly, so its 1 is the status
    // Online and not an index.
    presenceResult_[myService] = 0;
    menu.setState(1);
    EXPECT_EQ(windows_.calls, Calls{"edit primary"});
}

TEST_F(ServiceMenuTest, OfflineForAnotherAccountLeavesFacebookAlone) {
    ServiceHandle* other = addAccount();
    MnuService menu(other, windows_);
    menu.setState(0);
    EXPECT_EQ(presenceCalls_, (std::vector<std::pair<ServiceHandle*, std::int32_t>>{{other, 0}}));
    EXPECT_TRUE(windows_.calls.empty());
}

TEST_F(ServiceMenuTest, GlobalPresenceRule) {
    ServiceHandle* other = addAccount();
    using Presence = std::vector<std::pair<ServiceHandle*, std::int32_t>>;
    MnuService menu(nullptr, windows_);

    // Online: every account in list order; all accepted, nothing more.
    menu.setGlobalState(1);
    EXPECT_EQ(presenceCalls_, (Presence{{myService, 1}, {other, 1}}));
    EXPECT_TRUE(windows_.calls.empty());

    // A refusal stops the round and opens the account window.
    presenceCalls_.clear();
    presenceResult_[myService] = 0;
    // The user's own account comes first in the list, so its refusal means that the other one is
    // not asked at all.
    menu.setGlobalState(2);
    EXPECT_EQ(presenceCalls_, (Presence{{myService, 2}}));
    EXPECT_EQ(windows_.calls, Calls{"edit primary"});

    // Offline: only the user's own account, then the account window and Facebook.
    presenceCalls_.clear();
    windows_.calls.clear();
    // The own account accepts again, so the account window expected below comes from the offline
    // rule and not from a refusal.
    presenceResult_[myService] = 1;
    menu.setGlobalState(0);
    EXPECT_EQ(presenceCalls_, (Presence{{myService, 0}}));
    EXPECT_EQ(windows_.calls, (Calls{"edit primary", "facebook logout"}));
}

TEST_F(ServiceMenuTest, TypedAccountOffersDeleteServiceThatCannotBeChosen) {
    VX_SERVICETYPEDATA type{};
    ServiceTypeHandle* typeHandle = api::VX_CreateServiceType(&type);
    VX_SERVICEDATA update{};
    update.uFlags = VX_SERVICEDATA::kServiceType;
    // An account without a type ends its menu with "Edit Service..."; the type set here puts the
    // delete entry after it.
    update.hServiceType = typeHandle;
    api::VX_UpdateService(myService, &update);

    const MnuService menu(myService, windows_);
    const MnuService::Entry& last = menu.items().back();
    EXPECT_EQ(last.title, QStringLiteral("Delete Service"));
    EXPECT_EQ(last.action, MnuService::Action::DeleteService);
    EXPECT_FALSE(last.enabled);

    // The record still flags the type as filled in, so the null is written and the account is
    // detached from the type before the test releases its own handle.
    update.hServiceType = nullptr;
    api::VX_UpdateService(myService, &update);
    api::VX_ReleaseServiceType(typeHandle);
}

} // namespace
