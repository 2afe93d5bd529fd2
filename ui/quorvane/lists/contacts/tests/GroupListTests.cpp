/*
 * Drives the group list's controller, its sorted items, its drop-down menu and the member list it
 * opens, using a fake view that records what it is asked to show. Groups made in the fixture's
 * store reach the list on loading, on an explicit update or through an event. Choosing a group
 * creates a member list controller or switches the present one. Going back retires that controller
 * for a second before the view is told to remove it, which tests step through with advanceMs.
 */
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Group.h"
#include "ui/quorvane/lists/contacts/tests/ListFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace liststest {
namespace {

using Names = std::vector<std::string>;
using MenuItem = lists::GroupListMenuItem;

// The group list's layout; the member list it slides in gets a view of its own.
class FakeGroupListView final : public lists::GroupListView {
public:
    void reloadData() override { ++reloads; }
    void setNeedsDisplay() override { ++redraws; }
    void setNavigationTitle(const QString& title) override { navigationTitle = title; }
    // Loads the member list into its own view at once, in place of an animation, so a test can
    // read the members right after the call.
    void slideInMemberList(lists::ContactListController& memberList) override {
        memberList.awakeFromNib(memberView);
        shown.push_back(&memberList);
        backButtonVisible = true;
    }
    // The member list stays attached to its view here; it is detached only in removeMemberList,
    // once the slide has had time to end.
    void slideOutMemberList(lists::ContactListController& /*memberList*/) override {
        backButtonVisible = false;
    }
    void removeMemberList(lists::ContactListController& memberList) override {
        memberList.detachView();
        // Only the address is kept for comparison. The controller may be destroyed after this
        // call, so a test must not reach through it.
        removed.push_back(&memberList);
    }
    void focusMemberList(lists::ContactListController& memberList) override {
        focused = &memberList;
    }
    void popUpGroupsMenu(const QString& title,
                         const std::vector<lists::GroupListMenuItem>& items) override {
        menuTitle = title;
        menuItems = items;
    }

    int reloads = 0;
    int redraws = 0;
    QString navigationTitle;
    bool backButtonVisible = false;
    FakeContactListView memberView;
    std::vector<lists::ContactListController*> shown;
    std::vector<lists::ContactListController*> removed;
    lists::ContactListController* focused = nullptr;
    QString menuTitle;
    std::vector<lists::GroupListMenuItem> menuItems;
};

class GroupListTest : public ListFixture {
protected:
    // Called by each test after it has made its first groups, so that they are in the first fill.
    void load() { controller_.awakeFromNib(view_); }
    // Reads the source's items and not the view, so it shows a refill whether or not the view was
    // reloaded.
    [[nodiscard]] Names names() const {
        Names out;
        for (const auto& item : controller_.dataSource()->items()) {
            out.push_back(item->groupName().toStdString());
        }
        return out;
    }

    // Declared before the controller so that it outlives it. The base class has started the
    // session before either is built.
    FakeGroupListView view_;
    lists::GroupListController controller_;
};

TEST_F(GroupListTest, GroupsAreListedByNameWithoutRegardToCaseAndStably) {
    group(3, "gamma");
    group(1, "beta");
    group(2, "Alpha");
    group(4, "Zeta");
    group(5, "beta");
    load();
    // Byte order would put both capitals first, giving "Alpha", "Zeta", "beta"; here "Zeta" comes
    // last.
    EXPECT_EQ(names(), (Names{"Alpha", "beta", "beta", "gamma", "Zeta"}));
    // Same names keep the data store's order.
    EXPECT_EQ(api::VX_GetGroupId(controller_.dataSource()->items()[1]->pGroup()), 1);
    EXPECT_EQ(api::VX_GetGroupId(controller_.dataSource()->items()[2]->pGroup()), 5);
    EXPECT_EQ(controller_.title(), QStringLiteral("Groups"));
}

TEST_F(GroupListTest, GroupsOfTheSameNameKeepTheirOrderInALongList) {
    // Long enough, and mixed enough, that an unstable sort would shuffle equal names.
    const char* const names[] = {"y", "X", "x", "Y", "z", "x"};
    for (std::int64_t id = 1; id <= 60; ++id) {
        // 7 leaves 1 when divided by 6, so the index is id % 6 and the names repeat every six ids.
        // Ignoring case, 30 groups are "x", 20 are "y" and 10 are "z".
        group(id, names[(id * 7) % 6]);
    }
    load();
    std::map<std::string, std::int64_t> lastIdOfName;
    for (const auto& item : controller_.dataSource()->items()) {
        // Lowered because the list treats "X" and "x" as the same name, so their ids must rise
        // together.
        const std::string name = item->groupName().toLower().toStdString();
        const std::int64_t id = api::VX_GetGroupId(item->pGroup());
        // A name not seen before starts at 0 in the map, which is below the first id of 1.
        EXPECT_GT(id, lastIdOfName[name]) << name;
        lastIdOfName[name] = id;
    }
}

TEST_F(GroupListTest, TheContactListGroupIsNeverListedWhetherItExistsOrNot) {
    // Cut to 32 bits this id would be 1; it must be kept whole and the group listed.
    group(0x1'0000'0001LL, "wide");
    load();
    EXPECT_EQ(names(), (Names{"wide"}));
    group(0);
    // Refills the list directly, now that group 0 exists, without depending on an event.
    controller_.dataSource()->update();
    EXPECT_EQ(names(), (Names{"wide"}));
}

TEST_F(GroupListTest, EventsRefillAndUnreadCountsRedraw) {
    group(1, "one");
    load();
    const int reloads = view_.reloads;
    group(2, "two");
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(names(), (Names{"one", "two"}));
    api::VX_EmitEvent("user/changed", nullptr);
    // Each of the two events reloads at once, with no time advanced, unlike the delayed rebuild of
    // the member list.
    EXPECT_EQ(view_.reloads, reloads + 2);
    api::VX_SetVariableInt("messages.unread", 5);
    EXPECT_EQ(view_.redraws, 1);
}

TEST_F(GroupListTest, DropDownOrdersByBytesAndKeepsOneItemPerName) {
    group(1, "alpha");
    group(2, "Zeta");
    group(3, "same");
    group(4, "same");
    load();
    controller_.navigationDropDown();
    EXPECT_EQ(view_.menuTitle, QStringLiteral("Groups"));
    // Bytes put "Zeta" before "alpha", unlike the table. Of the two groups called "same" the later
    // one, id 4, is kept.
    EXPECT_EQ(view_.menuItems, (std::vector<MenuItem>{{QStringLiteral("Zeta"), 2, false},
                                                      {QStringLiteral("alpha"), 1, false},
                                                      {QStringLiteral("same"), 4, false}}));
    controller_.animateToGroupContactList(1);
    // Index 1 is "alpha", the group whose members have just been shown.
    EXPECT_TRUE(controller_.navigationDropDownItems()[1].checked);
}

TEST_F(GroupListTest, DoubleClickShowsTheMembersAndBackRemovesThemASecondLater) {
    Q::Group* chess = group(7, "chess");
    addMember(chess, contact(1, "ann"));
    load();

    // Neither -1 nor 1 is a row here, as the list has the single row 0, so no member list may
    // open.
    controller_.doubleClick(-1);
    controller_.doubleClick(1);
    EXPECT_EQ(controller_.contactListController(), nullptr);

    controller_.doubleClick(0);
    lists::ContactListController* members = controller_.contactListController();
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->hGroup(), chess);
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("chess"));
    // The group list shows the title and back button itself, so the member list hides its own bar.
    EXPECT_TRUE(view_.memberView.navigationBarHidden);
    EXPECT_TRUE(view_.backButtonVisible);
    EXPECT_EQ(view_.focused, members);
    EXPECT_EQ(view_.memberView.rows(),
              (Names{"Group Chat", "  group:chess", "Online (1)", "  ann"}));

    controller_.navigationBack();
    // The controller no longer counts as the current one, but it lives on among the retiring ones
    // while it slides out.
    EXPECT_EQ(controller_.contactListController(), nullptr);
    EXPECT_FALSE(view_.backButtonVisible);
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("Groups"));
    EXPECT_EQ(controller_.retiringCount(), 1U);
    // One millisecond short of the second, so the removal is pinned to exactly 1000 ms.
    advanceMs(999);
    EXPECT_TRUE(view_.removed.empty());
    advanceMs(1);
    // Compares the address only, since the controller has left the retiring list by now.
    EXPECT_EQ(view_.removed, (std::vector<lists::ContactListController*>{members}));
    EXPECT_EQ(controller_.retiringCount(), 0U);

    // Back without a member list does nothing.
    controller_.navigationBack();
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("Groups"));
}

TEST_F(GroupListTest, ChoosingFromTheDropDownEntersOrSwitchesTheMemberList) {
    Q::Group* one = group(1, "one");
    Q::Group* two = group(2, "two");
    load();

    controller_.navigateMenuItemClicked(99);
    EXPECT_EQ(controller_.contactListController(), nullptr) << "a group that has gone";

    controller_.navigateMenuItemClicked(1);
    lists::ContactListController* members = controller_.contactListController();
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->hGroup(), one);

    controller_.navigateMenuItemClicked(2);
    // Switching reuses the controller and replaces its group; no second member list slides in.
    EXPECT_EQ(controller_.contactListController(), members);
    EXPECT_EQ(members->hGroup(), two);
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("two"));

    // The group already shown keeps the list and sets its group again.
    controller_.navigateMenuItemClicked(2);
    EXPECT_EQ(controller_.contactListController(), members);
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("two"));

    // "groups.changed" while the members are shown refills the table behind them.
    group(3, "three");
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(names(), (Names{"one", "three", "two"}));
    EXPECT_EQ(controller_.contactListController(), members);
}

TEST_F(GroupListTest, RightClickFindsTheRowsGroup) {
    Q::Group* one = group(1, "one");
    load();
    EXPECT_EQ(controller_.groupForMenuAtRow(0), one);
    // The list has one row, so 1 is just past the end and -1 is no row; both give null and not a
    // neighboring group.
    EXPECT_EQ(controller_.groupForMenuAtRow(1), nullptr);
    EXPECT_EQ(controller_.groupForMenuAtRow(-1), nullptr);
}

} // namespace
} // namespace liststest
