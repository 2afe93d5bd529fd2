/*
 * Runs the member list's controller and source against the fixture's session and a fake view that
 * turns the list into lines of text. A test fills groups through the fixture, opens a controller
 * on a group id and compares the section headers and indented members. Rebuilds are delayed and
 * sections expand on a later turn, so tests step time with advanceMs and pump. The view and
 * controller are shared within a test, and opening again replaces the controller, so pointers to
 * its source must be fetched anew.
 */
#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/common/ListedContact.h"
#include "ui/common/VXDelayedUpdater.h"
#include "ui/quorvane/lists/contacts/ContactListItemCell.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"
#include "ui/quorvane/lists/contacts/tests/ListFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace liststest {
namespace {

using Rows = std::vector<std::string>;

class ContactListTest : public ListFixture {
protected:
    // A controller for the group with its view loaded.
    lists::ContactListController& open(std::int64_t groupId, bool hideGroupItem = false) {
        // The new controller is built before the assignment destroys the old one, so both exist
        // for a moment when a test opens a second group.
        controller_ = std::make_unique<lists::ContactListController>(groupId);
        // Set before the view is loaded, so that the first fill already leaves the group row out.
        controller_->setHideGroupItem(hideGroupItem);
        controller_->awakeFromNib(view_);
        return *controller_;
    }

    // Declared before the controller and so destroyed after it, because the controller works on
    // this view until it goes. The base class stops the session only after both are gone.
    FakeContactListView view_;
    std::unique_ptr<lists::ContactListController> controller_;
};

TEST_F(ContactListTest, MembersGoIntoSectionsByStateAndPresence) {
    Q::Group* contacts = group(0);
    placeMe(51.50F, -0.12F);
    addMember(contacts, contact(1, "online", 1));
    addMember(contacts, contact(2, "away", 2));
    addMember(contacts, contact(3, "offline", 0));
    // A presence that is neither 0 nor a plain online value: 100 is listed as offline.
    addMember(contacts, contact(4, "status100", 100));
    // State 256 puts the member under Offline although his presence is online.
    addMember(contacts, contact(5, "awaiting", 1), 256);
    // State 4 likewise overrides an online presence and puts the member under Banned.
    addMember(contacts, contact(6, "banned", 1), 4);
    // Within 10 miles only counts for contacts that are online.
    Q::Contact* near = contact(7, "near", 1);
    // A hundredth of a degree each way from the user's place is less than a mile.
    placeContact(near, 51.51F, -0.13F);
    addMember(contacts, near);
    Q::Contact* nearOffline = contact(8, "nearoffline", 0);
    placeContact(nearOffline, 51.51F, -0.13F);
    addMember(contacts, nearOffline);
    Q::Contact* far = contact(9, "far", 1);
    // More than 200 miles away, so this online contact stays under Online.
    placeContact(far, 48.85F, 2.35F);
    addMember(contacts, far);

    open(0);

    // A member appears in one section only: "near" is counted under Nearby and not again under
    // Online. Within a section the names are sorted.
    EXPECT_EQ(view_.rows(), (Rows{"Nearby (1)", "  near", "Online (3)", "  away", "  far",
                                  "  online", "Offline (4)", "  awaiting", "  nearoffline",
                                  "  offline", "  status100", "Banned (1)", "  banned"}));
}

// The user among a group's members: the server sends him no contact record, so his contact
// has no name and reads offline; he is listed as his account shows him.
TEST_F(ContactListTest, TheUserHimselfIsListedAsHisAccountShowsHim) {
    Q::Contact* const me = contact(100, "", 0);
    const std::string getMyHandle = api::ServiceFunctionName(myService_, "GetMyHandle");
    // The function hands back its context as the result, so the contact pointer travels through
    // the integer return value.
    api::VX_RegisterFunction(
        getMyHandle.c_str(),
        [](void* context, void* /*argument*/) { return reinterpret_cast<std::size_t>(context); },
        me);
    VX_SERVICEDATA account{};
    // The flags name the fields this update sets. The user name is not among them, so the
    // fixture's "alice" stays and serves as the fallback below.
    account.uFlags =
        VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kStatusMessage;
    account.szNickName = "Zoe Quinn";
    account.nOnlineStatus = 1;
    account.szStatusMessage = "Out walking";
    api::VX_UpdateService(myService_, &account);
    Q::Group* const hikers = group(7, "Hikers");
    addMember(hikers, contact(1, "bob", 1));
    addMember(hikers, me);
    Q::Contact* const carl = contact(2, "carl", 0);
    addMember(hikers, carl);

    open(7, true);
    // He is under Online by his account's presence of 1, although his contact was made with
    // presence 0.
    EXPECT_EQ(view_.rows(), (Rows{"Online (2)", "  bob", "  Zoe Quinn", "Offline (1)", "  carl"}));
    VX_CONTACTDATA shown = ui::listedContactInfo(me);
    EXPECT_EQ(lists::ContactListItemCell::displayName(shown), QStringLiteral("Zoe Quinn"));
    EXPECT_EQ(lists::ContactListItemCell::statusLine(shown, 0), QStringLiteral("Out walking"));

    // Without a nickname, his user name; without a status text, his account's presence.
    account.szNickName = "";
    account.nOnlineStatus = 2;
    account.szStatusMessage = "";
    // The flags are still set, so the empty strings overwrite the earlier nickname and status
    // text.
    api::VX_UpdateService(myService_, &account);
    shown = ui::listedContactInfo(me);
    EXPECT_EQ(lists::ContactListItemCell::displayName(shown), QStringLiteral("alice"));
    EXPECT_EQ(lists::ContactListItemCell::statusLine(shown, 0), QStringLiteral("Away"));
    // Any other member keeps his own record.
    EXPECT_EQ(lists::ContactListItemCell::displayName(ui::listedContactInfo(carl)),
              QStringLiteral("carl"));
    // The test registered this function itself and must remove it: its context is a contact that
    // the fixture releases at the end.
    api::VX_UnregisterFunction(getMyHandle.c_str());
}

TEST_F(ContactListTest, GroupRowComesFirstInARealGroupOnly) {
    Q::Group* contacts = group(0);
    addMember(contacts, contact(1, "ann"));
    Q::Group* room = group(42, "room");
    // The same id returns the same contact, so ann is one object that belongs to both groups.
    addMember(room, contact(1, "ann"));

    open(0);
    EXPECT_EQ(view_.rows(), (Rows{"Online (1)", "  ann"}));

    open(42);
    EXPECT_EQ(view_.rows(), (Rows{"Group Chat", "  group:room", "Online (1)", "  ann"}));
    // Section 0 holds the group row and section 1 the online members, so index 2 is past the end
    // and gives None.
    EXPECT_EQ(controller_->dataSource()->sectionTypeFromSectionIndex(0),
              lists::ContactListSectionType::Group);
    EXPECT_EQ(controller_->dataSource()->sectionTypeFromSectionIndex(2),
              lists::ContactListSectionType::None);

    open(42, true);
    EXPECT_EQ(view_.rows(), (Rows{"Online (1)", "  ann"}));
}

TEST_F(ContactListTest, AGroupWithoutMembersHasNoRows) {
    group(7, "empty");
    open(7, true);
    EXPECT_TRUE(view_.rows().empty());
}

TEST_F(ContactListTest, RolesComeFirstThenNamesWithoutRegardToCase) {
    Q::Group* room = group(5, "room");
    addMember(room, contact(1, "plain"));
    addMember(room, contact(2, "bob"));
    addMember(room, contact(3, "Alice"));
    addMember(room, contact(4, "mod"), 2);
    addMember(room, contact(5, "zadmin"), 1);
    // State 5 is 1 | 4. It ranks with the admins, after "zadmin" for lack of the exact role, and
    // it is not moved to Banned, which takes the exact state 4.
    addMember(room, contact(6, "aadminbanned"), 5);
    addMember(room, contact(7, "owner"), 33);

    open(5, true);

    // "Alice" before "bob" would hold in byte order too; what puts the last three behind the
    // others is their state of 0.
    EXPECT_EQ(view_.rows(), (Rows{"Online (7)", "  owner", "  zadmin", "  aadminbanned", "  mod",
                                  "  Alice", "  bob", "  plain"}));
}

// A standard sort has undefined behavior when its comparator contradicts itself, so the rules are
// checked over every pair and triple of the mixed states.
TEST_F(ContactListTest, MemberComparatorIsAStrictWeakOrdering) {
    // Two owners (possible while the owner id changes hands) fall through to their names.
    const std::vector<std::uint32_t> states = {33, 33, 1, 2, 5, 0, 4, 8};
    std::vector<std::unique_ptr<lists::ContactListItem>> items;
    // Names alternate, so items 0 and 1 are owners called "b" and "a", and equal states later
    // differ by name. The ids differ as well, because the fixture would return the same contact
    // for a repeated id.
    for (std::size_t i = 0; i < states.size(); ++i) {
        items.push_back(std::make_unique<lists::ContactListItem>(
            contact(static_cast<std::int64_t>(i + 1), i % 2 == 0 ? "b" : "a"),
            Q::GroupMemberData{states[i]}, nullptr));
    }
    for (const auto& a : items) {
        EXPECT_EQ(a->compare(*a), 0);
        for (const auto& b : items) {
            // Asks for the exact negative and not just the opposite sign, so both directions must
            // return mirrored values.
            EXPECT_EQ(a->compare(*b), -b->compare(*a));
            for (const auto& c : items) {
                // Transitivity: if a comes before b and b before c, then a must come before c.
                if (a->compare(*b) < 0 && b->compare(*c) < 0) {
                    EXPECT_LT(a->compare(*c), 0);
                }
            }
        }
    }
    EXPECT_LT(items[1]->compare(*items[0]), 0) << "owner a before owner b";
}

TEST_F(ContactListTest, ReputationOrdersTheHigherFirst) {
    Q::Contact* high = contact(1, "high");
    high->reputation = 5000;
    Q::Contact* low = contact(2, "low");
    low->reputation = 10;
    const lists::ContactListItem a(high);
    const lists::ContactListItem b(low);
    // A negative result means earlier in the list, so the larger number has to compare as less:
    // 5000 comes before 10.
    EXPECT_LT(a.compareByReputation(b), 0);
    EXPECT_GT(b.compareByReputation(a), 0);
    EXPECT_EQ(a.compareByReputation(a), 0);
}

TEST_F(ContactListTest, FilterMatchesNicknamesOnlyWithoutRegardToCase) {
    Q::Group* contacts = group(0);
    addMember(contacts, contact(1, "alice"));
    addMember(contacts, contact(2, "Sally"));
    addMember(contacts, contact(3, "bob"));
    Q::Contact* custom = contact(4, "zed");
    // "Alan" contains the search text, but the search looks at the nickname "zed", so this contact
    // must not appear.
    custom->customNickname = "Alan";
    addMember(contacts, custom);
    open(0);

    controller_->dataSource()->search(QStringLiteral("AL"));
    // The text may stand anywhere in the name: "Sally" matches in its middle.
    EXPECT_EQ(view_.rows(), (Rows{"Online (2)", "  alice", "  Sally"}));

    controller_->dataSource()->search(QString());
    // An empty search lifts the filter: one header and four members make five rows.
    EXPECT_EQ(view_.rows().size(), 5U);
}

TEST_F(ContactListTest, ChangesRebuildOnceAQuarterSecondAfterTheLast) {
    Q::Group* contacts = group(0);
    Q::Contact* ann = contact(1, "ann", 0);
    addMember(contacts, ann);
    open(0);
    // Opening has already loaded the view, so later reloads are counted from here.
    const int reloads = view_.reloads;

    ann->onlineStatus = 1;
    ann->notifyChanged();
    // The second change, at 200 ms, restarts the wait, which moves the rebuild from 250 to 450 ms.
    // Hence nothing at 400 ms and a single reload for both changes at 450 ms.
    advanceMs(200);
    ann->notifyChanged();
    advanceMs(200);
    EXPECT_EQ(view_.reloads, reloads);
    advanceMs(50);
    EXPECT_EQ(view_.reloads, reloads + 1);
    EXPECT_EQ(view_.rows(), (Rows{"Online (1)", "  ann"}));

    // The group's own change signal does the same.
    contacts->notifyChanged();
    advanceMs(250);
    EXPECT_EQ(view_.reloads, reloads + 2);

    // While suspended nothing runs; resuming runs the waiting rebuild at once.
    controller_->dataSource()->setSuspended(true);
    ann->notifyChanged();
    advanceMs(1000);
    EXPECT_EQ(view_.reloads, reloads + 2);
    // No time is advanced after this call, so the reload counted next must have run inside it.
    controller_->dataSource()->setSuspended(false);
    EXPECT_EQ(view_.reloads, reloads + 3);
}

TEST_F(ContactListTest, UnreadCountsOnlyRedraw) {
    addMember(group(0), contact(1, "ann"));
    open(0);
    const int reloads = view_.reloads;
    api::VX_SetVariableInt("messages.unread", 3);
    // The count is absolute: opening the list asks for reloads, not for a redraw.
    EXPECT_EQ(view_.redraws, 1);
    controller_->dataSource()->setSuspended(true);
    api::VX_SetVariableInt("messages.unread", 4);
    EXPECT_EQ(view_.redraws, 1);
    // Waits far beyond the quarter second, so a rebuild wrongly started by the unread count would
    // show up in the reload count.
    advanceMs(1000);
    EXPECT_EQ(view_.reloads, reloads);
}

TEST_F(ContactListTest, RowsOfAGoneSourceNoLongerAskForRebuilds) {
    Q::Contact* ann = contact(1, "ann");
    addMember(group(0), ann);
    open(0);
    // The row is held in a local variable, which keeps its item alive after the controller and its
    // source are destroyed.
    auto row =
        controller_->dataSource()->childOfSection(*controller_->dataSource()->sectionAtIndex(0), 0);
    controller_.reset();
    // The row outlived its list: a change of its contact reaches nobody.
    EXPECT_EQ(lists::contactItemOf(row)->pContactList(), nullptr);
    ann->notifyChanged();
    // Passes the rebuild delay, so that a rebuild still queued for the destroyed source would run
    // here.
    advanceMs(1000);
}

TEST_F(ContactListTest, SectionsOpenOnTheNextTurnAndRememberTheUsersChoice) {
    Q::Group* contacts = group(0);
    addMember(contacts, contact(1, "ann", 1));
    addMember(contacts, contact(2, "ben", 0));
    addMember(contacts, contact(3, "cat", 1), 4);
    open(0);
    // Opening only queues the expansion; the turn run by pump carries it out.
    EXPECT_TRUE(view_.expanded.empty());
    pump();
    lists::ContactListSource& source = *controller_->dataSource();
    // Banned starts collapsed.
    EXPECT_EQ(view_.expanded, (std::vector<const lists::ContactListSection*>{
                                  &source.onlineContacts(), &source.offlineContacts()}));

    // The collapsed flag lives in the section, which survives a rebuild. Flipping it here stands
    // for the user closing one section and opening another.
    source.offlineContacts().bCollapsed = true;
    source.bannedContacts().bCollapsed = false;
    view_.expanded.clear();
    // An empty search changes no rows but rebuilds the list, which queues the expansion again.
    source.search(QString());
    pump();
    EXPECT_EQ(view_.expanded, (std::vector<const lists::ContactListSection*>{
                                  &source.onlineContacts(), &source.bannedContacts()}));

    // A source that has gone expands nothing.
    view_.expanded.clear();
    source.search(QString());
    // The source is destroyed after the expansion is queued and before the turn that would run it,
    // so the queued call must notice that its source is gone.
    controller_.reset();
    pump();
    EXPECT_TRUE(view_.expanded.empty());
}

TEST_F(ContactListTest, TitleNamesTheGroupWithItsWholeId) {
    group(0);
    EXPECT_EQ(lists::ContactListController(0).title(), QStringLiteral("Contacts"));
    group(9, "Chess club");
    EXPECT_EQ(lists::ContactListController(9).title(), QStringLiteral("Chess club"));
    // A group that does not exist is not made.
    const std::int64_t bigId = 0x123456789LL;
    EXPECT_EQ(lists::ContactListController(bigId).title(), QStringLiteral("Group #4886718345"));
    // Passing false looks the group up without creating it, so null proves that asking for the
    // title did not create it either.
    EXPECT_EQ(api::VX_GetGroup(bigId, false), nullptr);
}

TEST_F(ContactListTest, SettingTheGroupReplacesTheSource) {
    addMember(group(0), contact(1, "ann"));
    Q::Group* room = group(3, "room");
    addMember(room, contact(2, "ben"));
    open(0);
    lists::ContactListSource* first = controller_->dataSource();

    Q::Group* const same = api::VX_GetGroup(0, false);
    controller_->setHGroup(same);
    // Balances the reference that the lookup above returned. The controller goes on with the group
    // it already had.
    api::VX_ReleaseGroup(same);
    EXPECT_EQ(controller_->dataSource(), first) << "the same group changes nothing";
    EXPECT_EQ(view_.navigationTitle, QStringLiteral("Contacts"));

    controller_->setHGroup(room);
    // From here the first source is only compared by address and must not be used, as it has been
    // replaced.
    EXPECT_NE(controller_->dataSource(), first);
    EXPECT_EQ(controller_->title(), QStringLiteral("room"));
    EXPECT_EQ(view_.rows(), (Rows{"Group Chat", "  group:room", "Online (1)", "  ben"}));

    // Null is a valid group: the controller stays usable and the list is empty.
    controller_->setHGroup(nullptr);
    EXPECT_EQ(controller_->hGroup(), nullptr);
    EXPECT_TRUE(view_.rows().empty());
}

TEST_F(ContactListTest, UserChangedLooksTheGroupUpAgain) {
    Q::Group* room = group(3, "room");
    open(3);
    lists::ContactListSource* first = controller_->dataSource();

    // The same group: nothing changes.
    api::VX_EmitEvent("user/changed", nullptr);
    EXPECT_EQ(controller_->dataSource(), first);

    // Deleting removes the group from the store, but the controller drops it only when the event
    // below makes it look the group up.
    api::VX_DeleteGroup(3);
    (void)room;
    api::VX_EmitEvent("user/changed", nullptr);
    EXPECT_EQ(controller_->hGroup(), nullptr);
    // The controller still knows the id it was opened with, so the title falls back to the number.
    EXPECT_EQ(controller_->title(), QStringLiteral("Group #3"));
    EXPECT_TRUE(view_.rows().empty());
}

TEST_F(ContactListTest, DoubleClickOpensTheRowsChat) {
    Q::Group* room = group(3, "room");
    Q::Contact* ann = contact(1, "ann");
    addMember(room, ann);
    open(3);
    lists::ContactListSource& source = *controller_->dataSource();

    // Section 0 holds the group row and section 1 the first online member. The fixture records
    // group and contact chats in separate lists, so a mix-up of the two would show.
    controller_->doubleClick(source.childOfSection(*source.sectionAtIndex(0), 0));
    controller_->doubleClick(source.childOfSection(*source.sectionAtIndex(1), 0));

    EXPECT_EQ(openedGroupChats_, (std::vector<Q::Contactable*>{room}));
    EXPECT_EQ(openedContactChats_, (std::vector<Q::Contactable*>{ann}));
}

TEST_F(ContactListTest, RightClickAsksForTheMenuOfTheRowsObject) {
    Q::Contact* ann = contact(1, "ann");
    addMember(group(0), ann);
    Q::Group* room = group(3, "room");
    addMember(room, ann);
    using Kind = lists::ContactListMenuRequest::Kind;

    open(0);
    lists::ContactListSource* source = controller_->dataSource();
    const lists::ContactListRow own = source->childOfSection(*source->sectionAtIndex(0), 0);
    auto request = controller_->menuRequestForRow(&own);
    EXPECT_EQ(request.kind, Kind::Contact);
    EXPECT_EQ(request.contact, ann);
    EXPECT_EQ(request.group, nullptr) << "the user's own contacts have no group";
    // A click outside the rows arrives as a null row and asks for no menu.
    EXPECT_EQ(controller_->menuRequestForRow(nullptr).kind, Kind::None);

    open(3);
    // Opening group 3 destroyed the previous controller together with its source, so the pointer
    // has to be fetched again.
    source = controller_->dataSource();
    const lists::ContactListRow groupRow = source->childOfSection(*source->sectionAtIndex(0), 0);
    const lists::ContactListRow member = source->childOfSection(*source->sectionAtIndex(1), 0);
    request = controller_->menuRequestForRow(&member);
    // In a real group the request for a member also carries the group in which he was clicked.
    EXPECT_EQ(request.group, room);
    request = controller_->menuRequestForRow(&groupRow);
    EXPECT_EQ(request.kind, Kind::Group);
    EXPECT_EQ(request.group, room);
}

} // namespace
} // namespace liststest
