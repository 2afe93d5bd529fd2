/*
 * Follows a join request from the group's name to the message the user ends up with. Requests
 * collect in subscribeCalls_, where answer() gives one a result code; alerts_ holds the messages,
 * and the fake window, set as the helper's delegate, counts sheets, joined groups and dismissals.
 * A success needs two things, code 0 and the group's presence in the list, and the tests bring
 * them in either order. Other codes end in a message, or in a password sheet for 13.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiVariables.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using groups::GroupJoinHelper;
using groupstest::FakeJoinWindow;

class GroupJoinHelperTest : public groupstest::GroupsFixture {
protected:
    // The delegate is cleared on the way out because window_ is declared after helper_ and so
    // destroyed before it; the helper would otherwise be left with a pointer to a dead window.
    GroupJoinHelperTest() { helper_.setDelegate(&window_); }
    ~GroupJoinHelperTest() override { helper_.setDelegate(nullptr); }

    // The name must not be null, as std::string cannot be built from a null pointer. The test for
    // missing names calls setGroupName itself for that reason.
    void join(const char* name) {
        helper_.setGroupName(std::string(name));
        helper_.joinGroup();
    }
    // Gives the newest alert's text, or an empty string when there has been none, so a missing
    // alert fails a comparison instead of reading past the list.
    [[nodiscard]] std::string lastMessage() const {
        return alerts_.alerts().empty() ? std::string()
                                        : alerts_.alerts().back().informativeText.toStdString();
    }
    // The event carries no group, so a test adds the group to the list first and the helper has to
    // find it there by name.
    static void groupsChanged() { api::VX_EmitEvent("groups.changed", nullptr); }

    GroupJoinHelper helper_{alerts_};
    FakeJoinWindow window_{helper_};
};

TEST_F(GroupJoinHelperTest, EachAnswerOfTheServerEndsInItsMessage) {
    struct Case {
        long long code;
        const char* message;
    };
    // Codes 0 and 13 are absent because they do not simply end in an error message. Codes without
    // a text of their own, such as 12, share the general one. 4294967298 is 2^32 + 2: cut to 32
    // bits it would become 2 and wrongly read "This group does not exist."
    const Case cases[] = {
        {2, "This group does not exist."},
        {11, "You are already in this group."},
        {17, "This group is currently full."},
        {18, "You are banned from this group."},
        {19, "This is a subscription group, you can join by subscribing via the website."},
        {20, "You are in too many groups to join another, please either upgrade to Quorvane "
             "Premium or leave some existing groups first."},
        {33, "You do not have sufficient privileges to be able to join this group."},
        {100, "You were disconnected."},
        {12, "The group could not be joined (the server answered with code 12). "
             "Please try again later."},
        {14, "The group could not be joined (the server answered with code 14). "
             "Please try again later."},
        {-5, "The group could not be joined (the server answered with code -5). "
             "Please try again later."},
        // The code is 64 bits wide and shown whole.
        {4294967298LL, "The group could not be joined (the server answered with code 4294967298). "
                       "Please try again later."},
        {-4294967297LL,
         "The group could not be joined (the server answered with code -4294967297). "
         "Please try again later."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.code);
        // Requests pile up over the loop, so each round checks for exactly one more than before.
        const std::size_t before = subscribeCalls_.size();
        join("Hikers");
        ASSERT_EQ(subscribeCalls_.size(), before + 1);
        EXPECT_TRUE(window_.progress.visible);
        answer(subscribeCalls_.back(), row.code);
        EXPECT_FALSE(window_.progress.visible);
        EXPECT_EQ(lastMessage(), row.message);
        EXPECT_EQ(alerts_.alerts().back().message, "Join a Group");
        EXPECT_EQ(alerts_.alerts().back().sheetWindow, &window_);
        // Each alert is answered before the next round starts, and the counts below show that none
        // of these answers dismisses the join window or asks for a password.
        alerts_.answer();
    }
    EXPECT_EQ(window_.password.begun, 0);
    EXPECT_EQ(window_.dismissed, 0);

    // A premium account is not asked to upgrade.
    api::VX_SetVariableInt("my_profile/privileges", 0x100000);
    join("Hikers");
    answer(subscribeCalls_.back(), 20);
    EXPECT_EQ(lastMessage(), "You are in too many groups to join another, please leave some "
                             "existing groups first.");
}

TEST_F(GroupJoinHelperTest, TheRequestCarriesTheExactNameAndNoPassword) {
    join("Night Owls Café");
    ASSERT_EQ(subscribeCalls_.size(), 1U);
    EXPECT_EQ(subscribeCalls_[0].size, 40U);
    // The accented letter must arrive unchanged. The password is absent, not an empty string,
    // which is a different value in the optional.
    EXPECT_EQ(subscribeCalls_[0].name, "Night Owls Café");
    EXPECT_EQ(subscribeCalls_[0].password, std::nullopt);
    EXPECT_EQ(window_.progress.shownOn, &window_);
}

TEST_F(GroupJoinHelperTest, ASuccessIsShownAndItsDismissalTold) {
    join("Hikers");
    answer(subscribeCalls_.back(), 0);
    // The message waits for the group, whose chat window opens on its arrival: shown before,
    // it would end up behind that window.
    EXPECT_TRUE(alerts_.alerts().empty());
    addListedGroup(7001, "Hikers");
    groupsChanged();
    EXPECT_EQ(window_.joined, std::vector<std::int64_t>{7001});
    EXPECT_EQ(lastMessage(), "You are now a member of Hikers.");
    // The success message alone does not dismiss the window; that is told only once the user has
    // answered it.
    EXPECT_EQ(window_.dismissed, 0);
    alerts_.answer(0);
    EXPECT_EQ(window_.dismissed, 1);
}

TEST_F(GroupJoinHelperTest, AGroupThatNeedsAPasswordAsksForItAndJoinsAgainWithIt) {
    join("Secret Garden");
    // Code 13 on a join without a password is no error to the user: the password sheet opens and
    // no alert appears.
    answer(subscribeCalls_.back(), 13);
    EXPECT_EQ(window_.password.begun, 1);
    EXPECT_TRUE(alerts_.alerts().empty());

    // The password sheet is closed before the second join starts. The group's name is not set
    // again, so the helper has to keep it from the first attempt.
    window_.password.endSheet();
    window_.joinWithPassword(QStringLiteral("rose"), window_.password);
    ASSERT_EQ(subscribeCalls_.size(), 2U);
    EXPECT_EQ(subscribeCalls_[1].name, "Secret Garden");
    EXPECT_EQ(subscribeCalls_[1].password, "rose");

    // A wrong password is said to be wrong, then asked for again.
    answer(subscribeCalls_.back(), 13);
    EXPECT_EQ(lastMessage(),
              "The password you entered is not the group's password. Please type it again.");
    EXPECT_EQ(alerts_.alerts().back().sheetWindow, &window_);
    EXPECT_EQ(window_.password.begun, 1);
    // The sheet returns only after the alert is answered, so begun goes from 1 to 2 here and not
    // when the code arrives. Progress was begun and ended once for each of the two requests.
    alerts_.answer(0);
    EXPECT_EQ(window_.password.begun, 2);
    EXPECT_EQ(window_.progress.begun, 2);
    EXPECT_EQ(window_.progress.ended, 2);
}

TEST_F(GroupJoinHelperTest, NothingIsSentWithoutANameOrAConnection) {
    // A missing name and an empty one are separate values and both must be refused. joinGroup() is
    // called even though verify() failed, to show that it refuses by itself before any progress is
    // shown.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        helper_.setGroupName(name == nullptr ? std::nullopt : std::optional<std::string>(name));
        EXPECT_FALSE(helper_.verify());
        helper_.joinGroup();
        EXPECT_EQ(lastMessage(), "Cannot join a group with no name.");
    }
    EXPECT_EQ(window_.progress.begun, 0);

    setOnline(false);
    // With a valid name the join gets as far as showing progress, then has to take it down again,
    // since no request exists whose answer could do so.
    join("Hikers");
    EXPECT_EQ(lastMessage(), "You are not currently connected to this service.");
    EXPECT_EQ(window_.progress.begun, 1);
    EXPECT_FALSE(window_.progress.visible);
    EXPECT_TRUE(subscribeCalls_.empty());
}

TEST_F(GroupJoinHelperTest, AnAnswerAfterTheHelperHasGoneReachesNobody) {
    // A local helper is used so that it can be destroyed while its request is pending, with the
    // window outliving it.
    auto helper = std::make_unique<GroupJoinHelper>(alerts_);
    FakeJoinWindow window(*helper);
    helper->setDelegate(&window);
    helper->setGroupName(std::string("Hikers"));
    helper->joinGroup();
    ASSERT_EQ(subscribeCalls_.size(), 1U);
    helper.reset();

    // The stored request is still answered. An ended count of 0 shows that the late answer did not
    // reach the former delegate, not even to close the progress.
    answer(subscribeCalls_.back(), 0);
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_EQ(window.progress.ended, 0);
}

TEST_F(GroupJoinHelperTest, TheJoinedGroupsArrivalIsToldOnceByItsExactName) {
    // Nothing was joined yet: groups coming and going are none of the helper's business.
    addListedGroup(7001, "Hikers");
    helper_.setGroupName(std::string("Hikers"));
    groupsChanged();
    EXPECT_TRUE(window_.joined.empty());

    join("Book Club");
    answer(subscribeCalls_.back(), 0);
    // After code 0 the helper waits for "Book Club". Group 7002 differs only in case and must
    // leave that wait running, so that 7003 can still end it.
    addListedGroup(7002, "book club");
    groupsChanged();
    EXPECT_TRUE(window_.joined.empty()) << "the name differs in case";

    addListedGroup(7003, "Book Club");
    groupsChanged();
    // The repeated event finds the same group still listed, yet joined keeps one entry: the wait
    // ends with the first match.
    groupsChanged();
    EXPECT_EQ(window_.joined, std::vector<std::int64_t>{7003});
}

TEST_F(GroupJoinHelperTest, AGroupThatArrivesBeforeTheAnswerIsToldOnTheAnswer) {
    join("Hikers");
    // The group is listed between request and answer, so the event passes without effect and the
    // answer itself must look through the list. Waiting for another event could leave the success
    // untold.
    addListedGroup(7001, "Hikers");
    groupsChanged();
    EXPECT_TRUE(window_.joined.empty()) << "the server has not said the join is done";
    answer(subscribeCalls_.back(), 0);
    EXPECT_EQ(lastMessage(), "You are now a member of Hikers.");
    EXPECT_EQ(window_.joined, std::vector<std::int64_t>{7001});
    groupsChanged();
    EXPECT_EQ(window_.joined.size(), 1U);
}

TEST_F(GroupJoinHelperTest, AGroupTheUserIsAlreadyInIsNotToldAsJoined) {
    addListedGroup(7001, "Hikers");
    join("Hikers");
    // The name matches a listed group both while the request is pending and after its refusal;
    // neither event may count as a join, because no code 0 ever came.
    groupsChanged();
    answer(subscribeCalls_.back(), 11);
    groupsChanged();
    EXPECT_TRUE(window_.joined.empty());
    EXPECT_EQ(lastMessage(), "You are already in this group.");
}

TEST_F(GroupJoinHelperTest, AFailedJoinWaitsForNoArrival) {
    join("Hikers");
    // A refusal must end the interest in this name, so a group called "Hikers" that turns up later
    // is not reported as the result of this join.
    answer(subscribeCalls_.back(), 18);
    addListedGroup(7001, "Hikers");
    groupsChanged();
    EXPECT_TRUE(window_.joined.empty());
}

} // namespace
