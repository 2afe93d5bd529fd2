/*
 * Checks how the discovery window fills its outline of categories, searches for groups and joins a
 * result, with fakes for the web API, the search function and the view. The data source tests feed
 * it replies directly; the rest go through GroupDiscoveryController. There windowDidLoad asks for
 * the categories, their arrival selects Popular, that selection starts a search, and the
 * registered handler keeps the command until the test answers it. Only one search is out at a
 * time, so many tests depend on the order in which criteria change and answers arrive.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Group.h"
#include "core/api/GroupSearchRecords.h"
#include "tests/support/FakeWebApiClient.h"
#include "ui/quorvane/groups/GroupCategoriesDataSource.h"
#include "ui/quorvane/groups/GroupDiscoveryController.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using groups::DiscoveryNode;
using groups::GroupCategoriesDataSource;
using groups::GroupCategoriesDelegate;
using groups::GroupDiscoveryController;
using groupstest::FakeSheet;

// Wraps the items in the shape the data source accepts: an array holding an entry named categories
// whose value is itself an array.
QByteArray categoryReply(const char* items) {
    return QByteArray(R"([{"name":"categories","value":[)") + items + "]}]";
}

// The outline's rows as text, depth first: headings bare, children indented.
std::vector<std::string> outlineRows(const GroupCategoriesDataSource& source) {
    std::vector<std::string> rows;
    // A null item stands for the root, whose children are the headings.
    for (int h = 0; h < source.numberOfChildrenOfItem(nullptr); ++h) {
        const DiscoveryNode* heading = source.child(h, nullptr);
        rows.push_back(source.objectValueForItem(heading).toStdString());
        for (int c = 0; c < source.numberOfChildrenOfItem(heading); ++c) {
            rows.push_back("  " +
                           source.objectValueForItem(source.child(c, heading)).toStdString());
        }
    }
    return rows;
}

// Loads and failures are counted apart, so a test can also require that neither was reported.
class RecordingDelegate final : public groups::GroupCategoriesDataSourceDelegate {
public:
    void groupCategoriesLoaded() override { ++loaded; }
    void groupCategoriesFailedToLoadWithError(const ui::WebApiReply& /*reply*/) override {
        ++failed;
    }
    int loaded = 0;
    int failed = 0;
};

TEST(GroupCategoriesDataSourceTest, TheListFillsCategoriesInReplyOrderByTheNamesSent) {
    qvtest::FakeWebApiClient api;
    GroupCategoriesDataSource source(api);
    RecordingDelegate heard;
    source.setDelegate(&heard);
    // Both headings and Popular exist before any request; only the list under Categories comes
    // from the server.
    EXPECT_EQ(outlineRows(source),
              (std::vector<std::string>{"Recommendations", "  Popular", "Categories"}));

    source.requestCategories();
    ASSERT_EQ(api.calls().size(), 1U);
    EXPECT_EQ(api.calls()[0].action, "quorvane.group.category.list");
    EXPECT_TRUE(api.calls()[0].fields.empty());
    // Another item name is skipped; an id past 32 bits keeps its low bits; no id is 0.
    api.replyBody(categoryReply(
        R"({"name":"category","value":{"category_id":26,"name":"Films & <b>Fun</b>","description":"d"}},)"
        R"({"name":"other","value":{"category_id":3,"name":"Other"}},)"
        R"({"name":"category","value":{"category_id":4294967304,"name":"Business"}},)"
        R"({"name":"category","value":{"name":"Nameless id"}})"));
    EXPECT_EQ(heard.loaded, 1);
    // The markup in the first name stays as it was sent, as the outline shows plain text.
    EXPECT_EQ(outlineRows(source),
              (std::vector<std::string>{"Recommendations", "  Popular", "Categories",
                                        "  Films & <b>Fun</b>", "  Business", "  Nameless id"}));
    const std::vector<ui::GroupCategory> categories = source.categories();
    ASSERT_EQ(categories.size(), 3U);
    EXPECT_EQ(categories[0].categoryID(), 26);
    EXPECT_EQ(categories[0].description(), "d");
    // 4294967304 is 2^32 + 8, so its low 32 bits are 8.
    EXPECT_EQ(categories[1].categoryID(), 8);
    EXPECT_EQ(categories[2].categoryID(), 0);
}

TEST(GroupCategoriesDataSourceTest, RepliesOfAnotherShapeChangeNothingAndTellNobody) {
    // In turn: no JSON at all, an object where an array belongs, an entry of another name, an
    // empty array, and a value that is not an array.
    const char* replies[] = {
        "not json",
        R"({"name":"categories","value":[]})",
        R"([{"name":"error","value":{"code":1,"message":"no"}}])",
        R"([])",
        R"([{"name":"categories","value":{"category":1}}])",
    };
    for (const char* body : replies) {
        SCOPED_TRACE(body);
        qvtest::FakeWebApiClient api;
        GroupCategoriesDataSource source(api);
        RecordingDelegate heard;
        source.setDelegate(&heard);
        source.requestCategories();
        api.replyBody(body);
        // The sum is 0 only if neither callback ran: a reply that arrived but cannot be used is
        // silent, unlike the transport failure below.
        EXPECT_EQ(heard.loaded + heard.failed, 0);
        EXPECT_EQ(source.numberOfChildrenOfItem(source.child(1, nullptr)), 0);
        EXPECT_EQ(source.numberOfChildrenOfItem(nullptr), 2);
    }
    // A transport failure is the delegate's to show.
    qvtest::FakeWebApiClient api;
    GroupCategoriesDataSource source(api);
    RecordingDelegate heard;
    source.setDelegate(&heard);
    source.requestCategories();
    api.fail();
    EXPECT_EQ(heard.failed, 1);
    EXPECT_EQ(heard.loaded, 0);
}

TEST(GroupCategoriesDataSourceTest, HeadingsAreExpandableSectionsThatCannotBeSelected) {
    qvtest::FakeWebApiClient api;
    GroupCategoriesDataSource source(api);
    source.requestCategories();
    api.replyBody(
        categoryReply(R"({"name":"category","value":{"category_id":12,"name":"Gaming"}})"));
    const DiscoveryNode* recommendations = source.child(0, nullptr);
    const DiscoveryNode* categories = source.child(1, nullptr);
    const DiscoveryNode* popular = source.child(0, recommendations);
    const DiscoveryNode* gaming = source.child(0, categories);
    ASSERT_NE(gaming, nullptr);
    // An index past the end or below zero gives null instead of reading outside the list.
    EXPECT_EQ(source.child(1, categories), nullptr);
    EXPECT_EQ(source.child(-1, nullptr), nullptr);
    EXPECT_EQ(source.numberOfChildrenOfItem(gaming), 0);
    struct Row {
        const DiscoveryNode* item;
        bool heading;
        double height;
    };
    // A heading is expandable, a group item, not selectable and 30 high; an entry is the opposite
    // in each respect and 20 high. Neither can be edited.
    for (const Row& row : {Row{recommendations, true, 30.0}, Row{categories, true, 30.0},
                           Row{popular, false, 20.0}, Row{gaming, false, 20.0}}) {
        SCOPED_TRACE(source.objectValueForItem(row.item).toStdString());
        EXPECT_EQ(source.isItemExpandable(row.item), row.heading);
        EXPECT_EQ(GroupCategoriesDelegate::isGroupItem(row.item), row.heading);
        EXPECT_EQ(GroupCategoriesDelegate::shouldSelectItem(row.item), !row.heading);
        EXPECT_FALSE(GroupCategoriesDelegate::shouldEditItem(row.item));
        EXPECT_EQ(GroupCategoriesDelegate::heightOfRowByItem(row.item), row.height);
    }
    EXPECT_EQ(groups::LocalNode().name(), "Local");
    EXPECT_EQ(groups::RecommendedNode().name(), "Recommended Node");
}

TEST(GroupCategoriesDataSourceTest, GoingAwayCancelsTheLoadStillRunning) {
    qvtest::FakeWebApiClient api;
    {
        GroupCategoriesDataSource source(api);
        source.requestCategories();
        // The second request does not replace the first, so both are running when the source is
        // destroyed and both must be cancelled.
        source.requestCategories();
    }
    ASSERT_EQ(api.calls().size(), 2U);
    EXPECT_TRUE(api.calls()[0].cancelled);
    EXPECT_TRUE(api.calls()[1].cancelled);
}

TEST(GroupCategoryTest, OurOwnNamesOfTheCategoryIds) {
    // The last three ids have no name of their own. -12 makes sure that the sign counts, since 12
    // is Gaming.
    const std::pair<std::int32_t, const char*> names[] = {{8, "Business"},
                                                          {10, "Education"},
                                                          {12, "Gaming"},
                                                          {13, "Lifestyle"},
                                                          {14, "Music"},
                                                          {15, "News and Politics"},
                                                          {16, "Photography"},
                                                          {17, "Social and People"},
                                                          {18, "Travel"},
                                                          {19, "Sports"},
                                                          {25, "Science and Tech"},
                                                          {26, "Entertainment"},
                                                          {0, "Unknown Category"},
                                                          {9, "Unknown Category"},
                                                          {-12, "Unknown Category"}};
    for (const auto& [id, name] : names) {
        EXPECT_EQ(ui::GroupCategory::nameForCategoryID(id), name) << id;
    }
    // Equality goes by the id alone; name and description play no part.
    EXPECT_EQ(ui::GroupCategory(12, "A", "x"), ui::GroupCategory(12, "B", "y"));
    EXPECT_FALSE(ui::GroupCategory(12, "A", "x") == ui::GroupCategory(13, "A", "x"));
}

// The discovery window as plain values; selecting an outline row tells the outline's delegate,
// as the outline view does.
class FakeDiscoveryView final : public groups::GroupDiscoveryView {
public:
    explicit FakeDiscoveryView(GroupDiscoveryController& controller) : controller_(controller) {}

    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Discover Groups"); }
    void reloadCategories() override { ++outlineReloads; }
    void selectOutlineItem(const DiscoveryNode& item) override {
        selected = &item;
        // The delegate is told within this call, so the controller has reacted to the selection by
        // the time selectOutlineItem returns.
        controller_.categoriesDelegate()->outlineViewSelectionDidChange(&item);
    }
    void reloadResults() override { ++reloads; }
    void scrollToResult(std::size_t index) override { scrolledTo = index; }
    void setMoreEnabled(bool enabled) override { moreEnabled = enabled; }
    void setNoResultsVisible(bool visible) override { noResults = visible; }
    void setLoading(bool value) override { loading = value; }
    // Keeps every change in order, so a test can see both which tile changed and that no others
    // were reported.
    void showJoined(std::size_t index, bool value) override { joined.emplace_back(index, value); }
    groups::GroupPasswordSheet& passwordSheet() override { return password; }
    groups::ModalSheet& progressSheet() override { return progress; }
    void hide() override { hidden = true; }

    int outlineReloads = 0;
    const DiscoveryNode* selected = nullptr;
    int reloads = 0;
    // An index no test scrolls to, so a real scroll to 0 can be told from none.
    std::size_t scrolledTo = 999;
    bool moreEnabled = false;
    bool noResults = false;
    bool loading = false;
    bool hidden = false;
    std::vector<std::pair<std::size_t, bool>> joined;
    FakeSheet password;
    FakeSheet progress;

private:
    GroupDiscoveryController& controller_;
};

class GroupDiscoveryTest : public groupstest::GroupsFixture {
protected:
    GroupDiscoveryTest() {
        // State 100 is one of the connected states, so by default a test may search.
        api::VX_SetVariableInt("connection.state", 100);
        api::VX_RegisterFunction("Connection/SearchGroups", &search, this);
        controller_.setView(&view_);
    }
    ~GroupDiscoveryTest() override {
        // view_ is declared after controller_ and so is destroyed before it. Detaching here keeps
        // the controller from holding a view that is gone.
        controller_.setView(nullptr);
        api::VX_UnregisterFunction("Connection/SearchGroups");
    }

    static std::size_t search(void* context, void* argument) {
        // Copied with its completion, so the search stays open until the test answers it.
        static_cast<GroupDiscoveryTest*>(context)->searches_.push_back(
            *static_cast<const api::GroupSearchCommand*>(argument));
        return 1;
    }
    // Answers the latest search with `count` groups numbered from `first`.
    void answer(long long first, int count) {
        std::vector<Q::Group*> found;
        for (int i = 0; i < count; ++i) {
            // The ids run on from first: answer(11, 10) gives 11 to 20, each named after its id.
            const std::string name = "Group " + std::to_string(first + i);
            found.push_back(makeFoundGroup(first + i, name.c_str(), 3));
        }
        ASSERT_FALSE(searches_.empty());
        // Only the newest command is answered here; tests that need an older one call its
        // completion themselves.
        searches_.back().completion(found);
    }
    std::vector<long long> shownIds() const {
        std::vector<long long> ids;
        for (const auto& model : controller_.groups()) {
            ids.push_back(model->pGroup()->id);
        }
        return ids;
    }
    // Opens the window connected and loads a list with the category "Gaming" (12).
    void openWithCategories() {
        controller_.windowDidLoad();
        web_.replyBody(
            categoryReply(R"({"name":"category","value":{"category_id":12,"name":"Gaming"}})"));
    }
    // Usable only after openWithCategories(): child 1 of the root is Categories, and Gaming is its
    // first entry.
    const DiscoveryNode& gaming() const {
        const GroupCategoriesDataSource& source = *controller_.categoriesDataSource();
        return *source.child(0, source.child(1, nullptr));
    }

    qvtest::FakeWebApiClient web_;
    std::int64_t language_ = 3;
    // The language is read through the callback, so the controller depends on no real profile. The
    // controller comes before view_, which takes a reference to it.
    GroupDiscoveryController controller_{alerts_, web_, [this] { return language_; }};
    FakeDiscoveryView view_{controller_};
    std::vector<api::GroupSearchCommand> searches_;
};

TEST_F(GroupDiscoveryTest, OpeningSelectsPopularAndSearchesTheFirstPageOfTheProfileLanguage) {
    openWithCategories();
    ASSERT_EQ(web_.calls().size(), 1U);
    EXPECT_GE(view_.outlineReloads, 2);
    ASSERT_NE(view_.selected, nullptr);
    EXPECT_EQ(view_.selected->name(), "Popular");
    // The search comes from the selection of Popular, not from a separate call when the window
    // opens.
    ASSERT_EQ(searches_.size(), 1U);
    const api::GroupSearchCommand& sent = searches_[0];
    EXPECT_EQ(sent.action, "quorvane_groups");
    EXPECT_EQ(sent.offset, 0);
    EXPECT_EQ(sent.maxResults, 10);
    EXPECT_EQ(sent.language, 3);
    EXPECT_EQ(sent.category, 0);
    EXPECT_EQ(sent.name, "");
    // No position: the longitude is outside every map.
    EXPECT_EQ(sent.latitude, std::numeric_limits<float>::min());
    // For a float, min() is the smallest positive normal value, not the most negative one. The
    // latitude is therefore practically 0, and only the longitude is out of range.
    EXPECT_EQ(sent.longitude, std::numeric_limits<float>::max());
    EXPECT_TRUE(view_.loading);
    EXPECT_TRUE(controller_.isLoading());

    answer(1, 10);
    EXPECT_FALSE(view_.loading);
    // The page came back full, ten groups for the ten asked for, so More is offered.
    EXPECT_TRUE(view_.moreEnabled);
    EXPECT_FALSE(view_.noResults);
    EXPECT_EQ(shownIds().size(), 10U);
    EXPECT_EQ(view_.scrolledTo, 0U);
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(GroupDiscoveryTest, MorePagesOnAndAnEmptyPageKeepsTheGroupsWithoutSayingNoneWereFound) {
    openWithCategories();
    // The search for Popular is still out, so this choice is held back until that one completes.
    view_.selectOutlineItem(gaming());
    searches_.front().completion({}); // the popular search, outdated by the category
    ASSERT_EQ(searches_.size(), 2U);
    EXPECT_EQ(searches_.back().category, 12);
    EXPECT_EQ(searches_.back().language, 3);
    answer(1, 10);

    controller_.onMoreButton();
    // More moves the offset on by the page size: 0, then 10, then 20.
    EXPECT_EQ(searches_.back().offset, 10);
    EXPECT_EQ(searches_.back().category, 12);
    answer(11, 10);
    EXPECT_EQ(shownIds().size(), 20U);
    EXPECT_EQ(shownIds()[10], 11);
    // The view scrolls to the first group of the new page: index 10, which has id 11.
    EXPECT_EQ(view_.scrolledTo, 10U);

    controller_.onMoreButton();
    EXPECT_EQ(searches_.back().offset, 20);
    answer(21, 0);
    EXPECT_EQ(shownIds().size(), 20U);
    // Groups are shown: "none found" would be untrue.
    EXPECT_FALSE(view_.noResults);
    EXPECT_FALSE(view_.moreEnabled);

    // Choosing it again starts over with an empty grid.
    view_.selectOutlineItem(gaming());
    // The grid is emptied on the choice itself, before any answer has come.
    EXPECT_TRUE(controller_.groups().empty());
    EXPECT_EQ(searches_.back().offset, 0);
}

TEST_F(GroupDiscoveryTest,
       ASearchAskedForWhileOneRunsIsSentWhenTheAnswerComesAndThatAnswerIsDropped) {
    openWithCategories();
    ASSERT_EQ(searches_.size(), 1U);
    controller_.searchTermUpdated(QStringLiteral("b"));
    controller_.searchTermUpdated(QStringLiteral("bo"));
    // Neither letter is sent while the first search runs; the request is only marked as outdated.
    EXPECT_EQ(searches_.size(), 1U);
    EXPECT_TRUE(controller_.isRequestOutdated());

    // The answer's group is not shown, but its arrival releases one new search, for the latest
    // text and not for each letter typed.
    searches_[0].completion({makeFoundGroup(1, "Popular one", 2)});
    EXPECT_TRUE(controller_.groups().empty());
    ASSERT_EQ(searches_.size(), 2U);
    // The criteria as they stand: the name alone, no category, no language.
    EXPECT_EQ(searches_[1].name, "bo");
    EXPECT_EQ(searches_[1].language, 0);
    EXPECT_EQ(searches_[1].category, 0);
    EXPECT_EQ(searches_[1].offset, 0);
    answer(5, 2);
    EXPECT_EQ(shownIds(), (std::vector<long long>{5, 6}));

    // A More while loading becomes the plain newer search: no second step of the offset.
    controller_.onMoreButton();
    // The first More has already moved the offset to 10. This one finds a search running, so it
    // marks that search outdated without adding another 10.
    controller_.onMoreButton();
    EXPECT_EQ(searches_.back().offset, 10);
    // Answers the third search, which is dropped; the fourth goes out with the same offset of 10.
    // Group 7 is therefore not shown, while group 8, from the fourth answer, is appended.
    answer(7, 1);
    EXPECT_EQ(searches_.back().offset, 10);
    EXPECT_EQ(searches_.size(), 4U);
    EXPECT_EQ(shownIds(), (std::vector<long long>{5, 6}));
    answer(8, 1);
    EXPECT_EQ(shownIds(), (std::vector<long long>{5, 6, 8}));
}

TEST_F(GroupDiscoveryTest, ClearingTheFieldEmptiesTheGridSendsNothingAndDropsTheAnswerInFlight) {
    openWithCategories();
    answer(1, 3);
    controller_.searchTermUpdated(QStringLiteral("x"));
    ASSERT_EQ(searches_.size(), 2U);
    // An empty field is not searched for: the grid is cleared and the count of searches stays at
    // 2.
    controller_.searchTermUpdated(QString());
    EXPECT_TRUE(controller_.groups().empty());
    EXPECT_EQ(searches_.size(), 2U);
    // The answer for "x" comes after the field was cleared: it is not shown.
    answer(4, 2);
    EXPECT_TRUE(controller_.groups().empty());
    EXPECT_FALSE(view_.loading);
    // Later searches show their answers again.
    controller_.searchTermUpdated(QStringLiteral("y"));
    answer(9, 1);
    EXPECT_EQ(shownIds(), std::vector<long long>{9});
}

TEST_F(GroupDiscoveryTest, ASearchWithoutClientOrAnswerShowsNoResults) {
    openWithCategories();
    answer(1, 0);
    EXPECT_TRUE(view_.noResults);
    EXPECT_FALSE(view_.moreEnabled);
    // With no handler left the search cannot be taken on, so the controller has to stop loading at
    // once instead of waiting for an answer.
    api::VX_UnregisterFunction("Connection/SearchGroups");
    controller_.searchTermUpdated(QStringLiteral("z"));
    EXPECT_FALSE(controller_.isLoading());
    EXPECT_TRUE(view_.noResults);
    EXPECT_FALSE(view_.loading);
}

TEST_F(GroupDiscoveryTest, OnlyTheConnectedStatesSearch) {
    struct Case {
        int state;
        bool connected;
    };
    // The connected states are not a simple threshold: 50, 60, 70 and 100 count, but 80 does not.
    for (const Case row : {Case{0, false}, Case{10, false}, Case{40, false}, Case{50, true},
                           Case{60, true}, Case{70, true}, Case{80, false}, Case{100, true}}) {
        SCOPED_TRACE(row.state);
        api::VX_SetVariableInt("connection.state", row.state);
        const std::size_t alertsBefore = alerts_.alerts().size();
        EXPECT_EQ(controller_.checkForConnection(), row.connected);
        // Each refused check raises exactly one alert, and a passed one raises none.
        EXPECT_EQ(alerts_.alerts().size(), alertsBefore + (row.connected ? 0 : 1));
    }
    const ui::Alert& alert = alerts_.alerts().back();
    EXPECT_EQ(alert.message, "Not Connected");
    EXPECT_EQ(alert.informativeText,
              "You must be connected to the Quorvane service to discover new groups.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(alert.sheetWindow, &view_);
}

TEST_F(GroupDiscoveryTest, OpeningOfflineSendsNothingAndTheSheetHidesTheWindow) {
    api::VX_SetVariableInt("connection.state", 0);
    controller_.windowDidLoad();
    // Opening offline stops before the outline's source is made, so code that uses it must allow
    // for null.
    EXPECT_EQ(controller_.categoriesDataSource(), nullptr);
    EXPECT_TRUE(web_.calls().empty());
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    // The window stays until the alert is answered; hiding it is the effect of the answer.
    EXPECT_FALSE(view_.hidden);
    alerts_.answer(0);
    EXPECT_TRUE(view_.hidden);
    // Once connected, a name search works without the outline.
    api::VX_SetVariableInt("connection.state", 100);
    controller_.searchTermUpdated(QStringLiteral("hik"));
    ASSERT_EQ(searches_.size(), 1U);
    EXPECT_EQ(searches_[0].name, "hik");
}

TEST_F(GroupDiscoveryTest, CategoriesThatFailShowTheErrorAndKeepTheHeadings) {
    controller_.windowDidLoad();
    web_.fail();
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, &view_);
    // Popular is selected only when categories arrive. After a failure nothing is selected, and so
    // nothing is searched for.
    EXPECT_EQ(view_.selected, nullptr);
    EXPECT_TRUE(searches_.empty());
    const GroupCategoriesDataSource& source = *controller_.categoriesDataSource();
    EXPECT_EQ(source.numberOfChildrenOfItem(nullptr), 2);
    EXPECT_EQ(source.numberOfChildrenOfItem(source.child(0, nullptr)), 1);
}

TEST_F(GroupDiscoveryTest, AResultIsJoinedByItsNameAndShownAsJoined) {
    openWithCategories();
    answer(7101, 2);
    // The argument is a position in the grid counted from 0, so 1 is the second group, with id
    // 7102.
    controller_.joinGroup(1);
    ASSERT_EQ(subscribeCalls_.size(), 1U);
    EXPECT_EQ(subscribeCalls_[0].name, "Group 7102");
    EXPECT_FALSE(subscribeCalls_[0].password.has_value());
    EXPECT_TRUE(view_.progress.visible);
    // Qualified because the fixture's own answer(), which answers searches, hides the base class's
    // answer for joins.
    GroupsFixture::answer(subscribeCalls_[0], groups::GroupJoinHelper::kJoined);
    addListedGroup(7102, "Group 7102");
    // The tile turns to joined once the group is in the client's list and this event announces it.
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(view_.joined, (std::vector<std::pair<std::size_t, bool>>{{1, true}}));
    EXPECT_TRUE(controller_.isJoined(1));
    EXPECT_FALSE(controller_.isJoined(0));
    controller_.joinGroup(7); // past the grid: nothing
    EXPECT_EQ(subscribeCalls_.size(), 1U);
}

TEST_F(GroupDiscoveryTest, GroupsTheUserBelongsToShowJoinedAndFollowJoiningAndLeaving) {
    addListedGroup(7202, "Group 7202");
    addListedGroup(7203, "Group 7203");
    openWithCategories();
    answer(7201, 3);
    // Found as members before any join from this window.
    EXPECT_FALSE(controller_.isJoined(0));
    EXPECT_TRUE(controller_.isJoined(1));
    EXPECT_TRUE(controller_.isJoined(2));
    // Membership found with the results is read through isJoined(); showJoined reports only later
    // changes.
    EXPECT_TRUE(view_.joined.empty());

    // Left elsewhere: the tile offers Join again; other changes tell the view nothing.
    api::VX_DeleteGroup(7202);
    EXPECT_FALSE(controller_.isJoined(1));
    EXPECT_EQ(view_.joined, (std::vector<std::pair<std::size_t, bool>>{{1, false}}));
    // Nobody's membership has changed since, so the repeated event must add no entry.
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(view_.joined.size(), 1U);

    // Joined elsewhere.
    addListedGroup(7201, "Group 7201");
    api::VX_EmitEvent("groups.changed", nullptr);
    EXPECT_EQ(view_.joined, (std::vector<std::pair<std::size_t, bool>>{{1, false}, {0, true}}));

    // A group still in the store but marked left counts as left.
    Q::Group* stored = api::VX_GetGroup(7203, false);
    ASSERT_NE(stored, nullptr);
    stored->state = 2;
    // Gives back the reference taken by VX_GetGroup; the store still keeps the group.
    api::VX_ReleaseGroup(stored);
    EXPECT_FALSE(controller_.isJoined(2));

    // A new page keeps the others' states and shows its own members joined.
    controller_.onMoreButton();
    // The new page holds group 7201 again, so it now sits at both 0 and 3. Repeated groups are not
    // merged, and each position shows it as joined.
    answer(7201, 1);
    ASSERT_EQ(controller_.groups().size(), 4U);
    EXPECT_TRUE(controller_.isJoined(0));
    EXPECT_FALSE(controller_.isJoined(1));
    EXPECT_TRUE(controller_.isJoined(3));
}

TEST_F(GroupDiscoveryTest, AGroupThatChangesReachesItsModelWithoutANewSearch) {
    openWithCategories();
    answer(1, 1);
    Q::Group* shown = controller_.groups()[0]->pGroup();
    shown->name = "Renamed";
    // The model follows its own group's notification, so the new name shows up while the number of
    // searches stays at 1.
    shown->notifyChanged();
    EXPECT_EQ(controller_.groups()[0]->name(), "Renamed");
    EXPECT_EQ(searches_.size(), 1U);
}

} // namespace
