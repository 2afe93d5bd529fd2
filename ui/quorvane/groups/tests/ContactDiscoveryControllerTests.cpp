/*
 * Drives ContactDiscoveryController through a fake view, a fake contact search and the fixture's
 * alerts. A test sets the terms on the view, calls a button handler, takes the recorded command
 * from searches_ and completes it with answer() or fail(). Since nothing is answered by itself, a
 * test can answer late, out of order or after the window has gone. Results are judged by the ids
 * listed and by what the controller set on the view.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/api/ContactSearchRecords.h"
#include "ui/quorvane/groups/ContactDiscoveryController.h"
#include "ui/quorvane/groups/tests/FakeContactSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using groups::ContactDiscoveryController;
using groupstest::FakeSheet;

// The text and tag fields are the input a test prepares; the other plain fields record what the
// controller last set. Only reloads counts, so a test can see that a reload happened even when
// nothing else changed.
class FakeDiscoveryView final : public groups::ContactDiscoveryView {
public:
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QStringLiteral("Find Contacts"); }
    [[nodiscard]] QString nicknameText() const override { return nickname; }
    [[nodiscard]] QString firstNameText() const override { return firstName; }
    [[nodiscard]] QString surnameText() const override { return surname; }
    [[nodiscard]] QString tagsText() const override { return tags; }
    [[nodiscard]] int ageTag() const override { return age; }
    [[nodiscard]] int genderTag() const override { return gender; }
    void selectTab(int value) override { tab = value; }
    void selectSearchPage(int value) override { page = value; }
    void setMoreEnabled(bool enabled) override { moreEnabled = enabled; }
    void setSearching(bool value) override { searching = value; }
    void setNoResultsVisible(bool visible) override { noResults = visible; }
    void reloadResults() override { ++reloads; }
    [[nodiscard]] QString addContactUsername() const override { return username; }
    void setAddContactUsername(const QString& text) override { username = text; }
    [[nodiscard]] QString addContactMessage() const override { return message; }
    groups::ModalSheet& progressSheet() override { return progress; }
    void close() override { closed = true; }

    QString nickname, firstName, surname, tags, username, message;
    int age = 0;
    int gender = 0;
    // Starts at -1 so that a test can tell that no tab was selected.
    int tab = -1;
    int page = 0;
    // Starts as true, so a false seen after the first search must come from the controller.
    bool moreEnabled = true;
    bool searching = false;
    bool noResults = false;
    int reloads = 0;
    bool closed = false;
    FakeSheet progress;
};

class ContactDiscoveryTest : public groupstest::GroupsFixture {
protected:
    ContactDiscoveryTest() { controller_.setView(&view_); }
    // Detaches the view while both objects still exist; the members are destroyed only after this
    // body.
    ~ContactDiscoveryTest() override { controller_.setView(nullptr); }

    Q::Contact* person(long long id, const char* nickname) {
        return contactSearch_.person(id, nickname);
    }
    static void answer(const api::ContactSearchCommand& search,
                       const std::vector<Q::Contact*>& found) {
        groupstest::FakeContactSearch::answer(search, found);
    }
    // Completes a search with a failure of the given kind. The error code is the same in each
    // failure, so differences in the alerts come from the kind alone.
    static void fail(const api::ContactSearchCommand& search, int kind) {
        api::ContactSearchOutcome outcome;
        outcome.failureKind = kind;
        outcome.errorCode = 500;
        search.completion(outcome);
    }
    // Keeps the order of the list and any repeated id, so comparing with it checks paging order
    // and duplicates as well as who is listed.
    std::vector<long long> shownIds() const {
        std::vector<long long> ids;
        for (const Q::Contact* contact : controller_.results()) {
            ids.push_back(contact->id);
        }
        return ids;
    }

    // Before the controller, so that its searches find the fake.
    groupstest::FakeContactSearch contactSearch_;
    // This reference and the next one point into contactSearch_, which therefore has to be
    // declared before them.
    std::vector<api::ContactSearchCommand>& searches_ = contactSearch_.calls;
    const std::vector<Q::Contact*>& people_ = contactSearch_.people();
    FakeDiscoveryView view_;
    ContactDiscoveryController controller_{alerts_};
};

TEST_F(ContactDiscoveryTest, TheTermsBecomeTheSearchCriteria) {
    struct Case {
        const char* nickname;
        const char* firstName;
        const char* surname;
        const char* tags;
        int age;
        int gender;
        std::uint16_t minAge;
        std::uint16_t maxAge;
        int expectedGender;
    };
    // Age tag 1 becomes 18 to 24 and tag 4 becomes 40 to 80; the unknown tags 9 and 7 in the last
    // row become 0, which sets no limit. The first row shows that a gender alone is enough of a
    // term to search. The nickname in the sixth row is split after its escape because "b" is a
    // hexadecimal digit.
    const Case cases[] = {
        {"", "", "", "", 0, 2, 0, 0, 2},
        {"", "", "", "", 4, 0, 40, 80, 0},
        {"", "", "", "", 1, 1, 18, 24, 1},
        {"", "", "", "", 2, 0, 25, 29, 0},
        {"", "", "", "", 3, 0, 30, 39, 0},
        {"b\xC3\xB6"
         "b",
         "Rob", "Smith", "chess", 0, 0, 0, 0, 0},
        {"bob", "", "", "", 9, 7, 0, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.nickname);
        view_.nickname = QString::fromUtf8(row.nickname);
        view_.firstName = QString::fromUtf8(row.firstName);
        view_.surname = QString::fromUtf8(row.surname);
        view_.tags = QString::fromUtf8(row.tags);
        view_.age = row.age;
        view_.gender = row.gender;
        // The earlier rows' searches are never answered, so this also shows that a new search may
        // start while another is running.
        controller_.onSearchButton();
        ASSERT_FALSE(searches_.empty());
        const api::ContactSearchCommand& sent = searches_.back();
        EXPECT_EQ(sent.offset, 0);
        EXPECT_EQ(sent.maxResults, 0);
        EXPECT_EQ(sent.nickname, row.nickname);
        EXPECT_EQ(sent.firstName, row.firstName);
        EXPECT_EQ(sent.lastName, row.surname);
        EXPECT_EQ(sent.tags, row.tags);
        EXPECT_EQ(sent.minAge, row.minAge);
        EXPECT_EQ(sent.maxAge, row.maxAge);
        EXPECT_EQ(sent.gender, row.expectedGender);
        EXPECT_EQ(view_.page, ContactDiscoveryController::kResultsPage);
        EXPECT_TRUE(view_.searching);
        EXPECT_FALSE(view_.moreEnabled);
    }
    EXPECT_TRUE(alerts_.alerts().empty());
}

// The view's defaults have empty texts and both tags at 0, so no term counts as given. The refusal
// must come before the page changes.
TEST_F(ContactDiscoveryTest, ASearchWithoutTermsAsksForOneAndSendsNothing) {
    controller_.onSearchButton();
    EXPECT_TRUE(searches_.empty());
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "Search");
    EXPECT_EQ(alerts_.alerts()[0].informativeText, "You must specify at least one search term.");
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, &view_);
    EXPECT_EQ(view_.page, ContactDiscoveryController::kTermsPage);
}

TEST_F(ContactDiscoveryTest, MorePagesFollowTheShownResultsAndANewSearchStartsAgain) {
    view_.nickname = QStringLiteral("a");
    controller_.onSearchButton();
    answer(searches_.back(), {person(1, "Ann"), person(2, "Abe")});
    EXPECT_EQ(shownIds(), (std::vector<long long>{1, 2}));
    EXPECT_TRUE(view_.moreEnabled);
    EXPECT_FALSE(view_.searching);
    EXPECT_FALSE(view_.noResults);

    // The next offset is the number of people listed: two shown gives 2, and after Al joins them
    // the following request starts at 3.
    controller_.onMoreButton();
    EXPECT_EQ(searches_.back().offset, 2);
    EXPECT_EQ(searches_.back().nickname, "a");
    answer(searches_.back(), {person(3, "Al")});
    EXPECT_EQ(shownIds(), (std::vector<long long>{1, 2, 3}));

    // One new person is enough to keep paging possible; a short page is not taken as the last.
    EXPECT_TRUE(view_.moreEnabled);

    // A page with nobody further keeps the earlier people, ends the paging and, with people
    // listed, does not say that no one was found.
    controller_.onMoreButton();
    EXPECT_EQ(searches_.back().offset, 3);
    answer(searches_.back(), {});
    EXPECT_EQ(shownIds(), (std::vector<long long>{1, 2, 3}));
    EXPECT_FALSE(view_.noResults);
    EXPECT_FALSE(view_.moreEnabled);

    // A new search pages again; one that finds no one says so and has no further page.
    view_.nickname = QStringLiteral("z");
    controller_.onSearchButton();
    // The old list is emptied when the new search starts, not when its answer arrives.
    EXPECT_TRUE(controller_.results().empty());
    EXPECT_EQ(searches_.back().offset, 0);
    answer(searches_.back(), {person(9, "Zed")});
    EXPECT_EQ(shownIds(), std::vector<long long>{9});
    EXPECT_TRUE(view_.moreEnabled);
    EXPECT_FALSE(view_.noResults);
    view_.nickname = QStringLiteral("nobody");
    controller_.onSearchButton();
    answer(searches_.back(), {});
    EXPECT_TRUE(view_.noResults);
    EXPECT_FALSE(view_.moreEnabled);
}

// People are told apart by id, not by object or nickname. The second page has two entries but no
// new id, so it must end the paging as an empty page does; the list would stay at two and More
// would ask for offset 2 again.
TEST_F(ContactDiscoveryTest, APageOfPeopleAlreadyListedBringsNobodyNew) {
    view_.nickname = QStringLiteral("a");
    controller_.onSearchButton();
    Q::Contact* ann = person(1, "Ann");
    answer(searches_.back(), {ann, person(2, "Abe")});
    controller_.onMoreButton();
    // The same person again, and one of the same id as another listed: nobody new.
    answer(searches_.back(), {ann, person(2, "Abe again")});
    EXPECT_EQ(shownIds(), (std::vector<long long>{1, 2}));
    EXPECT_FALSE(view_.moreEnabled);
    EXPECT_FALSE(view_.noResults);
}

TEST_F(ContactDiscoveryTest, BackDuringASearchDropsItsAnswerAndKeepsTheList) {
    view_.nickname = QStringLiteral("a");
    controller_.onSearchButton();
    answer(searches_.back(), {person(1, "Ann")});
    // The next page is still pending when Back is pressed. Its late answer must not add Abe, while
    // Ann stays listed and More becomes usable again.
    controller_.onMoreButton();
    controller_.onBackButton();
    EXPECT_EQ(view_.page, ContactDiscoveryController::kTermsPage);
    answer(searches_.back(), {person(2, "Abe")});
    EXPECT_EQ(shownIds(), std::vector<long long>{1});
    EXPECT_FALSE(view_.searching);
    EXPECT_TRUE(view_.moreEnabled);
    EXPECT_FALSE(controller_.searching());

    // The flag is cleared: the next search's answer is shown.
    controller_.onSearchButton();
    answer(searches_.back(), {person(3, "Al")});
    EXPECT_EQ(shownIds(), std::vector<long long>{3});
}

// Two searches are open at once and the older answers first. Remembering only that some search was
// cancelled would not do, as the second search is wanted: each answer has to be matched with the
// search it belongs to.
TEST_F(ContactDiscoveryTest, ALateAnswerOfAnEarlierSearchIsDropped) {
    view_.nickname = QStringLiteral("old");
    controller_.onSearchButton();
    controller_.onBackButton();
    view_.nickname = QStringLiteral("new");
    controller_.onSearchButton();
    ASSERT_EQ(searches_.size(), 2U);

    // The first search answers after the second began: it is not the second's answer.
    answer(searches_[0], {person(1, "Oldie")});
    EXPECT_TRUE(controller_.results().empty());
    // The dropped answer must not end the second search's waiting state either.
    EXPECT_TRUE(view_.searching);
    EXPECT_FALSE(view_.moreEnabled);

    answer(searches_[1], {person(2, "Newt")});
    EXPECT_EQ(shownIds(), std::vector<long long>{2});
    EXPECT_FALSE(view_.searching);
}

TEST_F(ContactDiscoveryTest, AFailedSearchSaysWhyAndANextPageKeepsItsList) {
    struct Case {
        int kind;
        const char* text;
    };
    // Kinds 2 and 1 have texts of their own. Each fails a next page, so Ann, from the first page,
    // must still be listed after both.
    const Case cases[] = {{2, "The response was not understood."},
                          {1, "An internal error has occurred."}};
    view_.nickname = QStringLiteral("a");
    controller_.onSearchButton();
    answer(searches_.back(), {person(1, "Ann")});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.kind);
        controller_.onMoreButton();
        fail(searches_.back(), row.kind);
        ASSERT_FALSE(alerts_.alerts().empty());
        EXPECT_EQ(alerts_.alerts().back().message, "Search Failed");
        EXPECT_EQ(alerts_.alerts().back().informativeText, row.text);
        EXPECT_EQ(shownIds(), std::vector<long long>{1});
    }
    // Another kind shows nothing; a new search that fails ends with no one.
    controller_.onSearchButton();
    fail(searches_.back(), 7);
    // Still the two alerts from the loop: kind 7 added none. The list is empty because the new
    // search had already let go of Ann.
    EXPECT_EQ(alerts_.alerts().size(), 2U);
    EXPECT_TRUE(controller_.results().empty());
}

TEST_F(ContactDiscoveryTest, AFoundPersonIsHeldWatchedAndCarriedToTheAddTab) {
    view_.nickname = QStringLiteral("a");
    controller_.onSearchButton();
    // The id does not fit in 32 bits; cut down, 5000000000 would become 705032704 and the wrong
    // user would be carried to the add tab.
    Q::Contact* const big = person(5000000000LL, "Big");
    answer(searches_.back(), {person(1, "Ann"), big});

    // Counted from here because showing the results may already have reloaded the list.
    const int before = view_.reloads;
    big->nickname = "Bigger";
    big->notifyChanged();
    EXPECT_GT(view_.reloads, before);

    // Two people are listed, so the valid rows are 0 and 1. Rows 5 and -1 must be ignored; row 1
    // is the second person, whose id, not nickname, becomes the username.
    controller_.onSearchResultsDoubleClick(5);
    controller_.onSearchResultsDoubleClick(-1);
    EXPECT_EQ(view_.tab, -1);
    controller_.onSearchResultsDoubleClick(1);
    EXPECT_EQ(view_.username, QStringLiteral("5000000000"));
    EXPECT_EQ(view_.tab, ContactDiscoveryController::kAddContactTab);

    // A new search lets go of the people shown.
    controller_.onSearchButton();
    answer(searches_.back(), {});
    // The contact outlives its place in the list, so an observer left on it would keep reporting
    // changes to a controller that no longer shows it.
    EXPECT_TRUE(big->observers().empty());
}

TEST_F(ContactDiscoveryTest, TheTabsAreShownOnRequest) {
    controller_.showAddContactTab();
    EXPECT_EQ(view_.tab, ContactDiscoveryController::kAddContactTab);
    controller_.showSearchTab();
    EXPECT_EQ(view_.tab, ContactDiscoveryController::kSearchTab);
}

// Uses its own view and controller so that both can be destroyed while a search is pending. The
// view is detached first, as the fixture's destructor does.
TEST_F(ContactDiscoveryTest, AnAnswerAfterTheWindowWentReachesNobody) {
    api::ContactSearchCommand kept;
    {
        FakeDiscoveryView view;
        ContactDiscoveryController controller(alerts_);
        controller.setView(&view);
        view.nickname = QStringLiteral("a");
        controller.onSearchButton();
        // The copy keeps the completion callable after the controller has gone.
        kept = searches_.back();
        controller.setView(nullptr);
    }
    answer(kept, {person(1, "Ann")});
    // Ann is the only person made in this test, so she is people_[0]. Having no observer shows
    // that the late answer was not taken up as a result.
    EXPECT_TRUE(people_[0]->observers().empty());
}

} // namespace
