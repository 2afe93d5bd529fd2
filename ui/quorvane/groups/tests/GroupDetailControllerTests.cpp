/*
 * Drives a GroupDetailController without a real window and checks what it passes to its view, its
 * alerts and the API functions it calls. The fixture registers static handlers under the API
 * function names; those for the group, subscription and subscribe requests store a copy of the
 * request, so a test can complete it later, even after the page has gone. A test usually makes a
 * group, calls show(), acts on page() and then reads view_, alerts_ or the stored calls. Resetting
 * page_ destroys the controller, which gives the next step a fresh page or shows that a late
 * answer reaches nobody.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "tests/support/FakeTimerService.h"
#include "ui/quorvane/groups/GroupDetailController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using groups::GroupDetailController;
using groupstest::FakeSheet;

// Most setters overwrite, so a test sees the last state the controller pushed. generalShown and
// statsLoaded grow with each call instead, so a repeated or missing refresh can be told from an
// unchanged one.
class RecordingView final : public groups::GroupDetailView {
public:
    // The view's own address is its window identity, which lets tests compare an alert's
    // sheetWindow with the address of view_.
    [[nodiscard]] const void* window() const override { return this; }
    void showTitle(const QString& value) override { title = value; }
    void showGeneral(const ui::DomNode& form) override {
        general = form;
        // Counted because showing an identical form a second time would leave general looking the
        // same.
        ++generalShown;
    }
    void showLocation(const ui::DomNode& form) override { location = form; }
    void showButtons(const groups::GroupDetailButtons& value) override { buttons = value; }
    void showAvatar(Q::Group* /*group*/, const QString& file) override { avatarFile = file; }
    void loadStats(std::int64_t groupId) override { statsLoaded.push_back(groupId); }
    groups::GroupPasswordSheet& passwordSheet() override { return password; }
    groups::ModalSheet& progressSheet() override { return progress; }

    QString title;
    // An empty form until the controller shows one; rows() of it is an empty list.
    ui::DomNode general = ui::DomNode::element(QStringLiteral("form"));
    ui::DomNode location = ui::DomNode::element(QStringLiteral("form"));
    int generalShown = 0;
    groups::GroupDetailButtons buttons;
    QString avatarFile;
    std::vector<std::int64_t> statsLoaded;
    // The sheets belong to the view and so outlive the page, which is why a test may still read
    // password.delegate() after page_.reset().
    FakeSheet password;
    FakeSheet progress;
};

// The rows of a form as "caption=value", headings as "#heading", paragraphs as "p:text" and a
// map as "map".
std::vector<std::string> rows(const ui::DomNode& node) {
    std::vector<std::string> out;
    // Children are visited in document order, so an expected list checks the order of the facts as
    // well as their values.
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        const ui::DomNode& child = node.child(i);
        // The class is tested before the tags, so a row counts as a row whatever its element. Its
        // first child is the caption and its second the value; both must exist.
        if (child.hasClass(QStringLiteral("row"))) {
            out.push_back(
                (child.child(0).innerText() + "=" + child.child(1).innerText()).toStdString());
        } else if (child.tag() == QStringLiteral("h2")) {
            out.push_back(("#" + child.innerText()).toStdString());
        } else if (child.tag() == QStringLiteral("p")) {
            out.push_back(("p:" + child.innerText()).toStdString());
        } else if (child.tag() == QStringLiteral("div") &&
                   child.attribute(QStringLiteral("style")).contains(QStringLiteral("staticmap"))) {
            // Only the word in the inline style is looked for, so the test depends neither on the
            // map's address nor on its size.
            out.push_back("map");
        } else {
            // Any other element, such as a fieldset, is a mere container: its rows are added in
            // place and it leaves no trace itself. A leaf of another kind yields nothing.
            for (const std::string& row : rows(child)) {
                out.push_back(row);
            }
        }
    }
    return out;
}

class GroupDetailControllerTest : public groupstest::GroupsFixture {
protected:
    GroupDetailControllerTest() {
        // The test itself is the context, which is how the static handlers below reach its
        // vectors.
        api::VX_RegisterFunction(api::kGroupInfoCommand, &groupInfo, this);
        api::VX_RegisterFunction(api::kGroupSubscriptionInfoCommand, &subscriptionInfo, this);
        api::VX_RegisterFunction(api::kGroupSubscriptionSubscribeCommand, &subscribe, this);
        api::VX_RegisterFunction(leaveName().c_str(), &leave, this);
        api::VX_RegisterFunction("Messaging/Chat/Group", &openChat, this);
        api::VX_RegisterFunction("Connection/GetQuorvaneAvatar", &fetchAvatar, this);
    }
    ~GroupDetailControllerTest() override {
        // The page goes first, while the handlers, groups and view it may still use exist.
        page_.reset();
        for (const char* name : {api::kGroupInfoCommand, api::kGroupSubscriptionInfoCommand,
                                 api::kGroupSubscriptionSubscribeCommand, "Messaging/Chat/Group",
                                 "Connection/GetQuorvaneAvatar"}) {
            api::VX_UnregisterFunction(name);
        }
        api::VX_UnregisterFunction(leaveName().c_str());
        // Each entry stands for one reference taken by makeGroup, listedGroup or a test's own
        // VX_GetGroup, so each is given back once.
        for (Q::Group* group : made_) {
            api::VX_ReleaseGroup(group);
        }
    }

    // Composed from service_ at each call, so the constructor and the destructor name the same
    // function as long as service_ does not change in between.
    std::string leaveName() const { return api::ServiceFunctionName(service_, "LeaveGroup"); }

    // A group of the user's account outside the store (the user is not in it).
    Q::Group* makeGroup(long long id, const char* name) {
        Q::Group* group = api::VX_CreateGroup(nullptr);
        group->id = id;
        group->name = name;
        group->setService(service_);
        made_.push_back(group);
        return group;
    }
    // A group of the client's list.
    Q::Group* listedGroup(long long id, const char* name) {
        addListedGroup(id, name);
        // addListedGroup puts the group in the store; this lookup then takes the reference that
        // made_ releases.
        Q::Group* group = api::VX_GetGroup(id, false);
        // The same service that leaveName() is built from, so leaving this group ends up at the
        // leave handler registered above.
        group->setService(service_);
        made_.push_back(group);
        return group;
    }

    // Built on first use and again after page_.reset(), so a test can prepare groups and variables
    // before the controller exists. Every new page reports to the same view_, whose counters
    // therefore run on across pages.
    GroupDetailController& page() {
        if (page_ == nullptr) {
            // The clock reads now_ at each call, so time stands still unless a test changes that
            // member.
            page_ = std::make_unique<GroupDetailController>(view_, alerts_, timers_,
                                                            [this] { return now_; });
        }
        return *page_;
    }
    GroupDetailController& show(Q::Group* group) {
        page().setGroupWithHandle(group);
        return *page_;
    }

    static std::size_t groupInfo(void* context, void* argument) {
        // The copy keeps the completion, so the test can answer after this call has returned, in
        // any order or not at all.
        static_cast<GroupDetailControllerTest*>(context)->infoCalls_.push_back(
            *static_cast<api::GroupInfoArgs*>(argument));
        return 1;
    }
    static std::size_t subscriptionInfo(void* context, void* argument) {
        static_cast<GroupDetailControllerTest*>(context)->subscriptionInfoCalls_.push_back(
            *static_cast<api::GroupSubscriptionInfoArgs*>(argument));
        return 1;
    }
    static std::size_t subscribe(void* context, void* argument) {
        static_cast<GroupDetailControllerTest*>(context)->subscribeWebCalls_.push_back(
            *static_cast<api::GroupSubscriptionSubscribeArgs*>(argument));
        return 1;
    }
    // Here the argument is the group pointer itself rather than a record. No reference is taken,
    // so an entry is good only while made_ holds the group.
    static std::size_t leave(void* context, void* argument) {
        static_cast<GroupDetailControllerTest*>(context)->left_.push_back(
            static_cast<Q::Group*>(argument));
        return 1;
    }
    static std::size_t openChat(void* context, void* argument) {
        static_cast<GroupDetailControllerTest*>(context)->chats_.push_back(
            static_cast<Q::Group*>(argument));
        return 1;
    }
    // Only the number of requests matters to the tests, so the argument is ignored.
    static std::size_t fetchAvatar(void* context, void* /*argument*/) {
        ++static_cast<GroupDetailControllerTest*>(context)->avatarFetches_;
        return 1;
    }

    RecordingView view_;
    qvtest::FakeTimerService timers_;
    // A fixed moment, so subscription expiries can be set one second to either side of it.
    QDateTime now_ = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    std::vector<api::GroupInfoArgs> infoCalls_;
    std::vector<api::GroupSubscriptionInfoArgs> subscriptionInfoCalls_;
    std::vector<api::GroupSubscriptionSubscribeArgs> subscribeWebCalls_;
    std::vector<Q::Group*> left_;
    std::vector<Q::Group*> chats_;
    int avatarFetches_ = 0;
    std::vector<Q::Group*> made_;
    // Declared after view_, timers_ and now_, all of which the controller uses, so it would be
    // destroyed before them even without the explicit reset.
    std::unique_ptr<GroupDetailController> page_;
};

TEST_F(GroupDetailControllerTest, TheGeneralPageHasOneRowPerFactInItsOrder) {
    // Each fill runs on a new group with id 1 and an empty name. The first case must therefore set
    // the id to 0 to lose its Group ID row.
    struct Case {
        const char* name;
        std::function<void(Q::Group&)> fill;
        std::vector<std::string> rows;
        const char* title;
    };
    const Case cases[] = {
        {"nothing known", [](Q::Group& g) { g.id = 0; }, {"Premium=No"}, "<no name>"},
        {"every fact",
         [](Q::Group& g) {
             // The id is above the 32-bit range, so the expected row also shows that it is not cut
             // down to an int.
             g.id = 9'000'000'000LL;
             g.name = "Hikers";
             g.description = "Weekend walks";
             g.attribute1 = "Long trails";
             g.setReportedMemberCount(12);
             g.attribute11 = 2;
             // Bit 1 gives the Adult row and bit 0 the Mature row; the last case sets bit 0 alone
             // and gets Mature only.
             g.attribute13Bit1 = true;
             g.attribute13Bit0 = true;
             g.adminDelegation = true;
         },
         {"Group ID=9000000000", "Name=Hikers", "Description=Weekend walks", "Details=Long trails",
          "Members=12", "Premium=Yes", "Adult=Yes", "Mature=Yes", "Full Admin=Yes"},
         "Hikers"},
        {"premium level 1, mature only",
         [](Q::Group& g) {
             g.id = 5;
             // Level 1 reads Premium=Yes just as level 2 does above; only the untouched group
             // reads No.
             g.attribute11 = 1;
             g.attribute13Bit0 = true;
         },
         {"Group ID=5", "Premium=Yes", "Mature=Yes"},
         "<no name>"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Q::Group* group = makeGroup(1, "");
        row.fill(*group);
        // A new controller for each case, so nothing remembered about the previous group can
        // affect the rows.
        page_.reset();
        show(group);
        EXPECT_EQ(rows(view_.general), row.rows);
        // rows() passes through containers unseen, so the single enclosing fieldset is checked on
        // its own.
        EXPECT_EQ(view_.general.childCount(), 1U);
        EXPECT_EQ(view_.general.child(0).tag(), QStringLiteral("fieldset"));
        EXPECT_EQ(view_.title, QString::fromUtf8(row.title));
    }
}

TEST_F(GroupDetailControllerTest, ServerTextShowsAsTextOnThePageAndInTheTitle) {
    // The third text already contains an entity. It must show letter for letter, not as a bare
    // ampersand, so it has to be escaped once more.
    const char* const texts[] = {"<b>bold</b>", "<script>alert(1)</script>", "Tea &amp; cake",
                                 "\"quoted\" & 'single'"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Q::Group* group = makeGroup(3, text);
        group->description = text;
        group->attribute1 = text;
        page_.reset();
        show(group);
        EXPECT_EQ(view_.title, QString::fromUtf8(text));
        const std::vector<std::string> shown = rows(view_.general);
        // Guards the indexing below: row 0 is the group's id, followed by name, description and
        // details.
        ASSERT_GE(shown.size(), 4U);
        EXPECT_EQ(shown[1], std::string("Name=") + text);
        EXPECT_EQ(shown[2], std::string("Description=") + text);
        EXPECT_EQ(shown[3], std::string("Details=") + text);
        // rows() compares decoded text, so the serialized form is checked as well: there the
        // markup must appear in escaped form.
        const QString html = view_.general.innerHTML();
        EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
        EXPECT_FALSE(html.contains(QStringLiteral("<script")));
        EXPECT_TRUE(html.contains(ui::escapeHTML(QString::fromUtf8(text))));
    }
}

TEST_F(GroupDetailControllerTest, ButtonsFollowMutingAndMembership) {
    Q::Group* listed = listedGroup(7001, "Hikers");
    show(listed);
    EXPECT_EQ(view_.buttons.muteTitle, QStringLiteral("Mute"));
    EXPECT_EQ(view_.buttons.joinLeaveTitle, QStringLiteral("Leave"));
    // The tag is the value joinLeaveAction takes: 0 asks to leave, 1 asks to join.
    EXPECT_EQ(view_.buttons.joinLeaveTag, 0);
    EXPECT_TRUE(view_.buttons.joinLeaveEnabled);

    // Muting writes the one word of user settings (mask 32) with bit 0 flipped.
    static_assert(VX_GROUPDATA::kUserSettings == 32);
    // 6 is 110 in binary, so flipping bit 0 gives 7 and flipping it again gives 6. The two higher
    // bits must survive both writes.
    listed->userSettings = 6;
    page().toggleMuteAction();
    EXPECT_EQ(listed->userSettings, 7U);
    // The update carries user settings only; the other fields of the group must stay as they were.
    EXPECT_EQ(listed->name, "Hikers");
    EXPECT_EQ(view_.buttons.muteTitle, QStringLiteral("Unmute"));
    page().toggleMuteAction();
    EXPECT_EQ(listed->userSettings, 6U);
    EXPECT_EQ(view_.buttons.muteTitle, QStringLiteral("Mute"));

    // Being left (1) or left (2): not a member.
    for (int state : {1, 2}) {
        SCOPED_TRACE(state);
        listed->state = state;
        // The state was changed without a notification, so the same group is handed over again to
        // make the page work out its buttons afresh.
        page().setGroupWithHandle(listed);
        EXPECT_EQ(view_.buttons.joinLeaveTitle, QStringLiteral("Join"));
        EXPECT_EQ(view_.buttons.joinLeaveTag, 1);
    }
    // Not in the list at all.
    page_.reset();
    show(makeGroup(7009, "Elsewhere"));
    EXPECT_EQ(view_.buttons.joinLeaveTitle, QStringLiteral("Join"));
}

TEST_F(GroupDetailControllerTest, LeavingAsksAndLeavesOnlyOnYes) {
    Q::Group* listed = listedGroup(7001, "Hikers");
    show(listed);
    page().joinLeaveAction(0);
    // The button is off while the question is open, so a second click cannot ask again.
    EXPECT_FALSE(view_.buttons.joinLeaveEnabled);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    const ui::Alert& question = alerts_.alerts().back();
    EXPECT_EQ(question.message, QStringLiteral("Leave group 'Hikers'?"));
    EXPECT_EQ(question.informativeText, QString());
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(question.sheetWindow, &view_);
    // Answers go by button index: 1 is No, which leaves the group alone and turns the button back
    // on.
    alerts_.answer(1);
    EXPECT_TRUE(left_.empty());
    EXPECT_TRUE(view_.buttons.joinLeaveEnabled);

    page().joinLeaveAction(0);
    alerts_.answer(0);
    EXPECT_EQ(left_, std::vector<Q::Group*>{listed});

    // An answer after the page has gone reaches nobody.
    page().joinLeaveAction(0);
    page_.reset();
    // The question outlives its page. A Yes given now must not add a second entry to left_.
    alerts_.answer(0);
    EXPECT_EQ(left_.size(), 1U);
}

TEST_F(GroupDetailControllerTest, JoiningGoesByTheGroupsNameAndShowsTheJoinedGroup) {
    // Without a name nothing is sent and the button stays disabled.
    show(makeGroup(7009, ""));
    page().joinLeaveAction(1);
    EXPECT_TRUE(subscribeCalls_.empty());
    EXPECT_FALSE(view_.buttons.joinLeaveEnabled);

    page_.reset();
    // An object outside the list. Listing id 7001 further down yields the store's own object, and
    // the page has to move over to that one.
    Q::Group* found = makeGroup(7001, "Hikers");
    show(found);
    page().joinLeaveAction(1);
    ASSERT_EQ(subscribeCalls_.size(), 1U);
    EXPECT_EQ(subscribeCalls_[0].name, "Hikers");
    EXPECT_TRUE(view_.progress.visible);
    // The page must be the helper's delegate, or the outcome of the join would not come back to
    // it.
    EXPECT_EQ(page().joinHelper()->delegate(), &page());

    answer(subscribeCalls_[0], 0);
    EXPECT_TRUE(view_.buttons.joinLeaveEnabled);
    addListedGroup(7001, "Hikers");
    // A successful answer does not supply the listed group. The page finds it on this event,
    // switches to it and opens its chat.
    api::VX_EmitEvent("groups.changed", nullptr);
    Q::Group* listed = api::VX_GetGroup(7001, false);
    // VX_GetGroup gave the test a reference, which is released through made_.
    made_.push_back(listed);
    EXPECT_EQ(page().pGroup(), listed);
    EXPECT_EQ(chats_, std::vector<Q::Group*>{listed});
    EXPECT_EQ(view_.buttons.joinLeaveTitle, QStringLiteral("Leave"));

    // Held back when the page says so.
    page().setPreventShowingGroupAfterJoining(true);
    // The chat is asked for directly here, and the count staying at 1 shows that the flag is
    // honoured.
    page().showGroupChat();
    EXPECT_EQ(chats_.size(), 1U);
}

TEST_F(GroupDetailControllerTest, ARefusedJoinOrACancelledPasswordEnablesJoinAgain) {
    show(makeGroup(7005, "secret garden"));
    page().joinLeaveAction(1);
    // Result 13 is answered by asking for a password: the sheet is begun once, with the page as
    // its delegate.
    answer(subscribeCalls_.back(), 13);
    EXPECT_EQ(view_.password.begun, 1);
    EXPECT_EQ(view_.password.delegate(), &page());
    // Turned off by hand, so that the expectation after the cancel can only be met by the cancel
    // itself.
    view_.buttons.joinLeaveEnabled = false;
    page().groupPasswordWindowControllerCancelled(view_.password);
    EXPECT_TRUE(view_.buttons.joinLeaveEnabled);

    page().joinWithPassword(QStringLiteral("rose42"), view_.password);
    ASSERT_EQ(subscribeCalls_.size(), 2U);
    EXPECT_EQ(subscribeCalls_[1].password, std::optional<std::string>("rose42"));
    // The page goes while the join is out: the sheet no longer tells it, and the answer
    // reaches nobody.
    page_.reset();
    EXPECT_EQ(view_.password.delegate(), nullptr);
    // Counted after the page has gone, so any alert raised by the late success would show up as a
    // difference.
    const std::size_t alerts = alerts_.alerts().size();
    answer(subscribeCalls_[1], 0);
    EXPECT_EQ(alerts_.alerts().size(), alerts);
}

TEST_F(GroupDetailControllerTest, TheSubscriptionPromptFollowsExpiryAndCredits) {
    struct Case {
        const char* name;
        long long expireTime;
        int balance;
        QString message;
        QStringList buttons;
    };
    const long long now = now_.toSecsSinceEpoch();
    // Expiry is exclusive: now + 1 is still subscribed and needs no balance, while now itself has
    // expired. A balance of 500 just covers the price of 500; 499 does not, and the empty message
    // then stands for no question at all.
    const Case cases[] = {
        {"still subscribed",
         now + 1,
         0,
         QStringLiteral("You can rejoin this group for free until your subscription expires."),
         {QStringLiteral("Cancel"), QStringLiteral("Join")}},
        {"expired, balance equal to the price",
         now,
         500,
         QStringLiteral("Do you want to subscribe to this group for 500 Credits for 30 days"),
         {QStringLiteral("No"), QStringLiteral("Yes")}},
        {"expired, one credit short", now - 10, 499, QString(), {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Q::Group* group = makeGroup(7001, "Hikers");
        group->subscriptionFlag = true;
        group->subscription.credits = 500;
        group->subscription.days = 30;
        group->subscription.expireTime = row.expireTime;
        // Set before the page is made, so the controller sees this case's balance from the start.
        api::VX_SetVariableInt("credits/balance", row.balance);
        page_.reset();
        show(group);
        const std::size_t before = alerts_.alerts().size();
        page().joinLeaveAction(1);
        // A subscription group must not go through the ordinary join by name, whatever the expiry
        // or balance.
        EXPECT_TRUE(subscribeCalls_.empty()) << "not joined by name";
        if (row.message.isEmpty()) {
            EXPECT_EQ(alerts_.alerts().size(), before);
            EXPECT_TRUE(view_.buttons.joinLeaveEnabled);
            continue;
        }
        ASSERT_EQ(alerts_.alerts().size(), before + 1);
        EXPECT_EQ(alerts_.alerts().back().message, row.message);
        EXPECT_EQ(alerts_.alerts().back().buttons, row.buttons);
        // The first button spends nothing.
        alerts_.answer(0);
        EXPECT_TRUE(subscribeWebCalls_.empty());
        EXPECT_TRUE(view_.buttons.joinLeaveEnabled);
        page().joinLeaveAction(1);
        // The second button, Join or Yes, sends the same subscribe request in both cases;
        // rejoining for free goes this way too.
        alerts_.answer(1);
        ASSERT_EQ(subscribeWebCalls_.size(), 1U);
        EXPECT_EQ(subscribeWebCalls_[0].groupId, 7001);
        // All cases share one fixture, so the list is emptied for the next one to expect exactly
        // one request again.
        subscribeWebCalls_.clear();
    }
}

TEST_F(GroupDetailControllerTest, TheSubscriptionsResultIsShown) {
    Q::Group* group = makeGroup(7001, "Hikers");
    show(group);
    page().subscribeGroup();
    // Two requests are left open at once, so one page can be given a success and then a failure.
    page().subscribeGroup();
    ASSERT_EQ(subscribeWebCalls_.size(), 2U);

    subscribeWebCalls_[0].completion({true, 0, ""});
    EXPECT_EQ(alerts_.alerts().back().message, QStringLiteral("Join Group"));
    EXPECT_EQ(alerts_.alerts().back().informativeText,
              QStringLiteral("You are now a member of Hikers."));
    EXPECT_EQ(alerts_.alerts().back().sheetWindow, &view_);
    EXPECT_EQ(chats_, std::vector<Q::Group*>{group});

    // The alert names the code 9 but not the reply's own text, and no second chat opens.
    subscribeWebCalls_[1].completion({false, 9, "Not enough credits"});
    EXPECT_EQ(alerts_.alerts().back().message, QStringLiteral("Error"));
    EXPECT_EQ(alerts_.alerts().back().informativeText,
              QStringLiteral("Could not purchase subscription. (9)"));
    EXPECT_EQ(chats_.size(), 1U);

    // A reply after the page has gone is dropped.
    page().subscribeGroup();
    page_.reset();
    const std::size_t alerts = alerts_.alerts().size();
    subscribeWebCalls_.back().completion({true, 0, ""});
    EXPECT_EQ(alerts_.alerts().size(), alerts);
}

TEST_F(GroupDetailControllerTest, ExtendedDetailsAreAskedForEachNewGroupAndLateAnswersDropped) {
    Q::Group* first = makeGroup(7001, "Hikers");
    Q::Group* second = makeGroup(7002, "Book Club");
    show(first);
    // Showing the same group again must not send a second request.
    show(first);
    ASSERT_EQ(infoCalls_.size(), 1U);
    EXPECT_EQ(infoCalls_[0].group, first);
    EXPECT_TRUE(page().hasPendingGroupInfoRequest());

    // The answer for a group the page has left behind changes nothing.
    show(second);
    ASSERT_EQ(infoCalls_.size(), 2U);
    const int shown = view_.generalShown;
    // This answers the request for the first group while the page already shows the second, so
    // nothing may be redrawn.
    infoCalls_[0].completion({true, 0});
    EXPECT_FALSE(page().extendedInfoReceived());
    EXPECT_EQ(view_.generalShown, shown);

    // A failed answer changes nothing either, but ends the request.
    infoCalls_[1].completion({false, 100});
    EXPECT_FALSE(page().extendedInfoReceived());
    EXPECT_FALSE(page().hasPendingGroupInfoRequest());

    page_.reset();
    show(first);
    infoCalls_.back().completion({true, 0});
    EXPECT_TRUE(page().extendedInfoReceived());
    EXPECT_FALSE(page().hasPendingGroupInfoRequest());
    EXPECT_GT(view_.generalShown, 1);

    // A page that has closed is not reached by its request's answer.
    show(second);
    const api::GroupInfoArgs late = infoCalls_.back();
    page_.reset();
    // Nothing is expected afterwards: the point is that the completion runs without touching the
    // destroyed controller.
    late.completion({true, 0});
}

TEST_F(GroupDetailControllerTest, ASubscriptionGroupsSubscriptionIsAskedForOnce) {
    Q::Group* group = makeGroup(7001, "Hikers");
    show(group);
    EXPECT_TRUE(subscriptionInfoCalls_.empty());
    // The flag appears on a group already on show, so the request has to follow from showing it
    // again, not only from a change of group.
    group->subscriptionFlag = true;
    show(group);
    show(group);
    ASSERT_EQ(subscriptionInfoCalls_.size(), 1U);
    EXPECT_EQ(subscriptionInfoCalls_[0].group, group);
    subscriptionInfoCalls_[0].completion({false, 1, "none", 0, 0, 0, 0});
    show(group);
    EXPECT_EQ(subscriptionInfoCalls_.size(), 1U) << "a failed reply is not repeated";
    EXPECT_FALSE(page().subscriptionInfoReceived());

    // What was asked is remembered by the page, not by the group, so a new page asks again even
    // after the earlier failure.
    page_.reset();
    show(group);
    ASSERT_EQ(subscriptionInfoCalls_.size(), 2U);
    subscriptionInfoCalls_[1].completion({true, 0, "", 1, 30, 500, 0});
    EXPECT_TRUE(page().subscriptionInfoReceived());
}

TEST_F(GroupDetailControllerTest, AnotherGroupsChangeLeavesThePageOnItsOwnGroup) {
    Q::Group* own = makeGroup(7001, "Hikers");
    Q::Group* other = makeGroup(7002, "Book Club");
    show(own);
    api::VX_EmitEvent("groups.changed", other);
    EXPECT_EQ(page().pGroup(), own);
    EXPECT_EQ(view_.title, QStringLiteral("Hikers"));
    // An event without a group names none in particular; the page looks again but stays on its own
    // group.
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(page().pGroup(), own);

    // The same group under a new object, as after joining again, is followed.
    Q::Group* again = makeGroup(7001, "Hikers again");
    api::VX_EmitEvent("groups.changed", again);
    EXPECT_EQ(page().pGroup(), again);
    EXPECT_EQ(view_.title, QStringLiteral("Hikers again"));

    // The group's own change refreshes the page.
    again->name = "Renamed";
    // Sent by the replacement object, so this also shows that the page now listens to it and not
    // just to the first one.
    again->notifyChanged();
    EXPECT_EQ(view_.title, QStringLiteral("Renamed"));
}

TEST_F(GroupDetailControllerTest, TheLocationPageShowsAMapOnlyForAFullPlace) {
    struct Case {
        float latitude;
        float longitude;
        std::vector<std::string> rows;
    };
    // A zero in either coordinate counts as no place, even when the other one is known. With both
    // set, the values appear with their sign and four decimals.
    const Case cases[] = {
        {0.0F, 11.4F, {"p:Location Not Available"}},
        {47.2F, 0.0F, {"p:Location Not Available"}},
        {47.2692F, -11.4041F, {"map", "#Details", "Latitude=47.2692", "Longitude=-11.4041"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.latitude);
        Q::Group* group = makeGroup(7001, "Hikers");
        group->attribute9 = row.latitude;
        group->attribute10 = row.longitude;
        page_.reset();
        show(group);
        EXPECT_EQ(rows(view_.location), row.rows);
    }
}

TEST_F(GroupDetailControllerTest, ASmallOrMissingAvatarAsksForTheLargeOneOncePerPage) {
    Q::Group* group = listedGroup(7001, "Hikers");
    VX_GROUPDATA record{};
    record.uFlags = VX_GROUPDATA::kHasAvatar;
    record.flagBits = VX_GROUPDATA::kFlagHasAvatar;
    // The group is marked as having an avatar before the page shows it.
    api::VX_UpdateGroup(group, &record);
    show(group);

    // 53 by 53 is large enough, so no timer is started and advancing the clock fires none.
    page().avatarLoaded(QSize(53, 53));
    EXPECT_EQ(timers_.advance(1000), 0);

    // 52 is too small and an empty size means no picture. Both ask for the large one, yet they
    // share a single timer, which fires at 500 ms and not at 499.
    page().avatarLoaded(QSize(52, 52));
    page().avatarLoaded(QSize());
    EXPECT_EQ(timers_.advance(499), 0);
    EXPECT_EQ(timers_.advance(1), 1);
    EXPECT_EQ(avatarFetches_, 1);
    page().avatarLoaded(QSize(52, 52));
    // Wide enough but only 40 high. It would count as small, but this page has already made its
    // one request.
    page().avatarLoaded(QSize(200, 40));
    timers_.advance(1000);
    EXPECT_EQ(avatarFetches_, 1);

    // A fresh page asks again; a page that goes first does not.
    page_.reset();
    show(group);
    page().avatarLoaded(QSize(52, 52));
    // The page goes before its 500 ms are over, so the pending request must go with it and the
    // count stays at 1.
    page_.reset();
    timers_.advance(1000);
    EXPECT_EQ(avatarFetches_, 1);
}

TEST_F(GroupDetailControllerTest, StatisticsLoadWhenTheirTabIsChosenAndTheInviteLinksTheId) {
    show(makeGroup(7001, "Hikers"));
    page().tabSelected(0);
    page().tabSelected(1);
    EXPECT_TRUE(view_.statsLoaded.empty());
    // Statistics are loaded only on this choice; the two tabs selected before it must not cause a
    // load.
    page().tabSelected(GroupDetailController::kStatisticsTab);
    EXPECT_EQ(view_.statsLoaded, std::vector<std::int64_t>{7001});

    EXPECT_TRUE(page().inviteLink().endsWith(QStringLiteral("/groups/invite/7001")));
    EXPECT_TRUE(page().inviteLink().startsWith(QStringLiteral("https://")));
    EXPECT_EQ(page().messageBody(),
              QStringLiteral("Check out this group on Quorvane: ") + page().inviteLink());
}

} // namespace
