/*
 * Tests the first-run controller without widgets, and the web API language list that fills its
 * menu. A fake view keeps what the controller last showed, registered API functions keep its
 * searches and joins, and the tests answer these by hand in the order they want to try. The path
 * runs from the language load through the choices, Continue or Skip, the group search and a join
 * to the closing message. Late answers are a recurring case: a callback may come after a newer
 * request or after its controller is gone.
 */
#include "ui/quorvane/account/tests/AccountFixture.h"
#include "ui/quorvane/account/tests/FirstRunFakes.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/CommandRecords.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/GroupSearchRecords.h"
#include "core/api/Records.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/TestApplication.h"
#include "ui/common/CountryDictionary.h"
#include "ui/common/QuorvaneLanguage.h"
#include "ui/quorvane/account/GettingStartedController.h"
#include "ui/quorvane/account/WebApiLanguageList.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using account::FirstRunLanguage;
using account::GettingStartedController;
using account::PopupItem;
using accounttest::FakeLanguages;
using accounttest::FakeProfile;
using accounttest::ProfileRecord;
using Gender = account::GettingStartedController::Gender;

// Serves as both the progress sheet and the password sheet. It counts how often it was begun and
// ended instead of showing anything, and keeps the delegate so a test can act as the sheet and
// call it.
class FakeSheet final : public groups::GroupPasswordSheet {
public:
    void beginSheetModalForWindow(const void* /*window*/) override { ++begun; }
    void endSheet() override { ++ended; }
    void setDelegate(groups::GroupPasswordSheetDelegate* value) override { sheetDelegate = value; }
    [[nodiscard]] groups::GroupPasswordSheetDelegate* delegate() const override {
        return sheetDelegate;
    }
    // Stays empty: the test hands the password to the delegate as an argument.
    [[nodiscard]] QString password() const override { return {}; }
    int begun = 0;
    int ended = 0;
    groups::GroupPasswordSheetDelegate* sheetDelegate = nullptr;
};

// Records what the controller shows on its two pages.
class FakeFirstRunView final : public account::GettingStartedView {
public:
    void showLanguages(const std::vector<PopupItem>& items, int selected) override {
        languages = items;
        language = selected;
    }
    void setLanguagesProgressVisible(bool visible) override { languagesProgress = visible; }
    void showCountries(const std::vector<PopupItem>& items, int selected) override {
        countries = items;
        country = selected;
    }
    void showGender(bool isMale, bool isFemale) override {
        male = isMale;
        female = isFemale;
    }
    void setSuggestedGroupsProgressVisible(bool visible) override { groupsProgress = visible; }
    void setSuggestedGroupsFailed(bool isFailed) override { failed = isFailed; }
    // Only the names are kept, not the models, so the fake does not prolong the life of a model
    // the controller has dropped. Each call replaces the whole list.
    void showSuggestedGroups(const std::vector<std::shared_ptr<groups::GroupModel>>& models,
                             const std::vector<bool>& isJoined) override {
        groupNames.clear();
        for (const auto& model : models) {
            groupNames.push_back(model->name());
        }
        joined = isJoined;
    }
    // at() throws for an index outside the list last shown, so marking a tile that is not there
    // fails the test.
    void showSuggestedGroupJoined(std::size_t index) override { joined.at(index) = true; }
    groups::ModalSheet& progressSheet() override { return progress; }
    groups::GroupPasswordSheet& passwordSheet() override { return password; }

    std::vector<PopupItem> languages;
    // -1 means that no menu has been shown yet, unlike 0, which is the "Please Select" row.
    int language = -1;
    bool languagesProgress = false;
    std::vector<PopupItem> countries;
    int country = -1;
    bool male = false;
    bool female = false;
    bool groupsProgress = false;
    bool failed = false;
    std::vector<QString> groupNames;
    std::vector<bool> joined;
    FakeSheet progress;
    FakeSheet password;
};

// The ids differ from the menu rows on purpose of the checks below: behind the placeholder in row
// 0, ids 1, 3 and 6 stand in rows 1, 2 and 3. Confusing a row with an id therefore shows for
// Deutsch and Français. Deutsch is the device's language and so the row chosen at first.
const std::vector<FirstRunLanguage> kLanguages = {
    {1, "English", false}, {3, "Deutsch", true}, {6, "Français", false}};

// Sets up a signed-in client with an online service and one controller on the fake view. Tests
// that need a fresh controller make another from parts(), which records into the same members, so
// counts and lists go on growing unless a test clears them.
class GettingStartedTest : public accounttest::AccountFixture {
protected:
    GettingStartedTest() {
        // Group pictures need the application object of a program with a display.
        qvtest::testApplication<QGuiApplication>();
        api::VX_RegisterFunction("Connection/SearchGroups", &searchGroups, this);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GroupSubscribe").c_str(),
                                 &subscribe, this);
        setConnectionState(100);
        VX_SERVICEDATA online{};
        online.uFlags = VX_SERVICEDATA::kOnlineStatus;
        online.nOnlineStatus = 1;
        api::VX_UpdateService(service_, &online);
        controller_ = std::make_unique<GettingStartedController>(parts());
        controller_->setView(&firstRun_);
    }
    // The controller goes first because its group models point at the found groups. The API
    // functions are unregistered because they were given this fixture as their context, which is
    // about to end.
    ~GettingStartedTest() override {
        controller_.reset();
        for (Q::Group* group : found_) {
            api::VX_ReleaseGroup(group);
        }
        api::VX_UnregisterFunction("Connection/SearchGroups");
        api::VX_UnregisterFunction(api::ServiceFunctionName(service_, "GroupSubscribe").c_str());
    }

    // Each callback writes into the fixture, so the parts, and any controller made from them, must
    // not be used after it.
    account::GettingStartedParts parts() {
        account::GettingStartedParts made{alerts_, languages_, {}, {}, {}, {}, {}, {}};
        made.newProfile = [this] {
            profiles_.emplace_back();
            return std::make_unique<FakeProfile>(profiles_.back());
        };
        made.selectPage = [this](int page) { selectedPages_.push_back(page); };
        made.orderWindowOut = [this] { ++orderedOut_; };
        // The address of view_ serves only as a mark: alerts that should be sheets on the window
        // are compared with it.
        made.sheetWindow = [this] { return static_cast<const void*>(&view_); };
        made.windowTitle = [] { return QStringLiteral("Quorvane"); };
        made.showGroupProperties = [this](Q::Group* group) { opened_.push_back(group); };
        return made;
    }

    // Getting started loaded, its languages answered.
    void loadPage(const std::vector<FirstRunLanguage>& languages = kLanguages) {
        controller_->loadGettingStarted();
        languages_.answer(languages);
    }
    // The place of the country in the "I live in" menu.
    int countryIndex(const char* name) const {
        // Searches all rows, letter headers included, so "G" gives the row of the header and not
        // of a country. The result is -1 when no row has the title.
        const auto& items = controller_->countryItems();
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (items[index].title == name) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }
    // A group as a search finds it.
    Q::Group* foundGroup(long long id, const char* name) {
        Q::Group* const group = api::VX_CreateGroup(nullptr);
        group->id = id;
        group->name = name;
        found_.push_back(group);
        return group;
    }
    // Searches are numbered from 0 in the order they were sent, so a test can answer them out of
    // order. The completion belongs to the copied command and can be called even after the
    // controller is gone.
    void answerSearch(std::size_t search, const std::vector<Q::Group*>& groups) {
        searches_.at(search).completion(groups);
    }

    std::unique_ptr<GettingStartedController> controller_;
    FakeLanguages languages_;
    FakeFirstRunView firstRun_;
    std::vector<ProfileRecord> profiles_;
    std::vector<int> selectedPages_;
    int orderedOut_ = 0;
    std::vector<Q::Group*> opened_;
    std::vector<api::GroupSearchCommand> searches_;
    // The requests are kept for their callback and context, which a test calls to finish a join.
    // Their text pointers must not be read later; the names are copied into subscribedNames_
    // during the call.
    std::vector<api::GroupSubscribeRequest> subscribes_;
    std::vector<std::string> subscribedNames_;

private:
    static std::size_t searchGroups(void* context, void* argument) {
        static_cast<GettingStartedTest*>(context)->searches_.push_back(
            *static_cast<api::GroupSearchCommand*>(argument));
        return 1;
    }
    static std::size_t subscribe(void* context, void* argument) {
        auto* const self = static_cast<GettingStartedTest*>(context);
        const auto& request = *static_cast<api::GroupSubscribeRequest*>(argument);
        self->subscribes_.push_back(request);
        self->subscribedNames_.emplace_back(request.name);
        return 1;
    }

    std::vector<Q::Group*> found_;
};

TEST_F(GettingStartedTest, TheLanguagesLoadAndTheDeviceLanguageIsChosen) {
    controller_->loadGettingStarted();
    EXPECT_TRUE(firstRun_.languagesProgress);
    EXPECT_EQ(firstRun_.languages, (std::vector<PopupItem>{{"Loading...", false}}));
    ASSERT_EQ(languages_.waiting.size(), 1U);

    languages_.answer(kLanguages);
    EXPECT_FALSE(firstRun_.languagesProgress);
    EXPECT_EQ(
        firstRun_.languages,
        (std::vector<PopupItem>{
            {"Please Select", false}, {"English", true}, {"Deutsch", true}, {"Français", true}}));
    // Row 2 is Deutsch: the placeholder is row 0, English row 1, and Deutsch carries the device
    // mark.
    EXPECT_EQ(firstRun_.language, 2);

    // A reply that was not JSON leaves the menu loading, but the indicator stops.
    controller_->loadGettingStarted();
    languages_.answer(std::nullopt);
    EXPECT_FALSE(firstRun_.languagesProgress);
    EXPECT_EQ(firstRun_.languages, (std::vector<PopupItem>{{"Loading...", false}}));

    // An answer after the page has gone reaches nobody.
    controller_->loadGettingStarted();
    // The fake still holds the callback when the controller is destroyed. There is nothing left to
    // compare afterwards; the point is that the answer can be delivered without touching the dead
    // controller.
    controller_.reset();
    languages_.answer(kLanguages);
}

TEST_F(GettingStartedTest, TheCountryMenuHasLetterHeadersThatCannotBeChosen) {
    loadPage();
    const std::vector<PopupItem>& items = firstRun_.countries;
    const ui::CountryDictionary countries = ui::countryDictionary();
    // The placeholder, 25 letter headers and 246 countries make 272 rows. No country is listed
    // under X, so that letter has no header, as the last check confirms.
    ASSERT_EQ(items.size(), 1U + 25U + 246U);
    EXPECT_EQ(items[0], (PopupItem{"Please Select", false}));
    EXPECT_EQ(firstRun_.country, 0);

    // Starts behind the placeholder and then walks the menu and the dictionary side by side, one
    // row for each letter and one for each of its countries, so a missing, extra or misplaced row
    // shows up where it occurs.
    std::size_t at = 1;
    for (const auto& [letter, list] : countries) {
        SCOPED_TRACE(letter.toStdString());
        EXPECT_EQ(items.at(at), (PopupItem{letter, false}));
        ++at;
        for (const ui::QuorvaneCountry& country : list) {
            EXPECT_EQ(items.at(at), (PopupItem{country.name(), true}));
            ++at;
        }
    }
    // O has a single country, so the header of P must follow directly after Oman.
    EXPECT_EQ(items[static_cast<std::size_t>(countryIndex("O"))].title, "O");
    EXPECT_EQ(items[static_cast<std::size_t>(countryIndex("O")) + 1].title, "Oman");
    EXPECT_EQ(items[static_cast<std::size_t>(countryIndex("O")) + 2].title, "P");
    EXPECT_EQ(countryIndex("X"), -1);
}

TEST_F(GettingStartedTest, ContinueWritesOnlyWhatWasChosen) {
    struct Case {
        const char* what;
        int language;
        const char* country;
        std::optional<Gender> gender;
        ProfileRecord written;
    };
    // The language column is a menu row, while the expected record holds an id: row 3 is Français
    // and is written as 6. The last number counts saves: one for all the fields together, and none
    // when there is nothing to write.
    const Case cases[] = {
        {"nothing", 0, nullptr, std::nullopt, {}},
        {"only a country", 0, "Germany", std::nullopt, {std::nullopt, "Germany", std::nullopt, 1}},
        {"a letter header is no country", 0, "G", std::nullopt, {}},
        {"language and gender", 3, nullptr, Gender::Female, {6, std::nullopt, 2, 1}},
        {"everything", 1, "United Kingdom", Gender::Male, {1, "United Kingdom", 1, 1}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        profiles_.clear();
        selectedPages_.clear();
        controller_ = std::make_unique<GettingStartedController>(parts());
        controller_->setView(&firstRun_);
        loadPage();
        // Row 0 has to be chosen explicitly when no language is wanted, because loading the page
        // has already chosen Deutsch.
        controller_->selectLanguage(row.language);
        controller_->selectCountry(row.country != nullptr ? countryIndex(row.country) : 0);
        if (row.gender) {
            controller_->onGettingStartedGenderSelected(*row.gender, true);
        }
        // searches_ is not cleared between rows, so the new search is counted from here.
        const std::size_t searches = searches_.size();

        controller_->onGettingStartedContinueButtonPressed();
        // A profile is made even when nothing was chosen; what shows that it was left alone is the
        // save count of 0.
        ASSERT_EQ(profiles_.size(), 1U);
        EXPECT_EQ(profiles_[0].language, row.written.language);
        EXPECT_EQ(profiles_[0].hometown, row.written.hometown);
        EXPECT_EQ(profiles_[0].gender, row.written.gender);
        EXPECT_EQ(profiles_[0].saves, row.written.saves);
        EXPECT_EQ(selectedPages_, std::vector<int>{account::kSuggestedGroupsPage});
        EXPECT_EQ(searches_.size(), searches + 1);
    }
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(GettingStartedTest, OneGenderAtATime) {
    loadPage();
    controller_->onGettingStartedGenderSelected(Gender::Male, true);
    controller_->onGettingStartedGenderSelected(Gender::Female, true);
    EXPECT_FALSE(controller_->male());
    EXPECT_TRUE(controller_->female());
    EXPECT_FALSE(firstRun_.male);
    EXPECT_TRUE(firstRun_.female);
    // Unticking the chosen gender leaves none; it does not bring back the one ticked before.
    controller_->onGettingStartedGenderSelected(Gender::Female, false);
    EXPECT_FALSE(controller_->female());
    EXPECT_FALSE(controller_->male());
}

TEST_F(GettingStartedTest, ContinueWhileNotSignedInSaysSoAndStays) {
    loadPage();
    controller_->selectCountry(countryIndex("France"));
    // The connection is lost after the page has loaded and a country was chosen, so the check has
    // to happen at the press of the button.
    setConnectionState(0);
    controller_->onGettingStartedContinueButtonPressed();

    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "Not Connected");
    EXPECT_EQ(alerts_.alerts()[0].informativeText,
              "You must be connected to the Quorvane service to continue.");
    EXPECT_EQ(alerts_.alerts()[0].buttons, QStringList{"OK"});
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, &view_);
    // Not even an empty profile was made, so the connection is checked before anything is written
    // or searched.
    EXPECT_TRUE(profiles_.empty());
    EXPECT_TRUE(selectedPages_.empty());
    EXPECT_TRUE(searches_.empty());
}

TEST_F(GettingStartedTest, TheSuggestedGroupsAreTheFirstFourInTheProfilesLanguage) {
    struct Case {
        std::optional<std::int64_t> profileLanguage;
        std::int32_t searched;
    };
    // Ids 1, 3 and 45 are searched as they are. Everything else here falls back to 1: a missing
    // profile, 0, the negative id, 46 just past the top, and 1LL << 32, which does not fit the
    // 32-bit field of the search.
    const Case cases[] = {{std::nullopt, 1}, {0, 1},  {1, 1},  {3, 3},
                          {45, 45},          {46, 1}, {-3, 1}, {1LL << 32, 1}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.profileLanguage.value_or(-1000));
        controller_ = std::make_unique<GettingStartedController>(parts());
        std::vector<FirstRunLanguage> languages;
        if (row.profileLanguage) {
            // The single language is marked as the device's, so it is chosen on loading and
            // Continue writes it to the profile without a call to selectLanguage. The controllers
            // in this loop have no view, and the search must work without one.
            languages.push_back({*row.profileLanguage, "L", true});
        }
        loadPage(languages);
        if (row.profileLanguage) {
            controller_->onGettingStartedContinueButtonPressed();
        } else {
            // Skipped: there is no profile at all.
            controller_->onGettingStartedSkipButtonPressed();
        }
        const api::GroupSearchCommand& search = searches_.back();
        EXPECT_EQ(search.action, "quorvane_groups");
        EXPECT_EQ(search.offset, 0);
        EXPECT_EQ(search.maxResults, 4);
        EXPECT_EQ(search.language, row.searched);
        EXPECT_EQ(search.name, "");
        EXPECT_EQ(search.category, 0);
        // For float, min() is the smallest positive normal number, about 1.18e-38, not the most
        // negative value; that would be lowest().
        EXPECT_EQ(search.latitude, std::numeric_limits<float>::min());
        EXPECT_EQ(search.longitude, std::numeric_limits<float>::max());
    }
}

TEST_F(GettingStartedTest, TheFoundGroupsReplaceTheProgressAndAFailureSaysSo) {
    controller_->loadSuggestedGroups();
    EXPECT_TRUE(firstRun_.groupsProgress);
    EXPECT_TRUE(controller_->suggestedGroupsLoading());

    answerSearch(0, {foundGroup(11, "Photography Corner"), foundGroup(12, "Night Owls")});
    EXPECT_FALSE(firstRun_.groupsProgress);
    EXPECT_FALSE(firstRun_.failed);
    EXPECT_EQ(firstRun_.groupNames, (std::vector<QString>{"Photography Corner", "Night Owls"}));
    EXPECT_EQ(firstRun_.joined, (std::vector<bool>{false, false}));

    controller_->loadSuggestedGroups();
    EXPECT_TRUE(firstRun_.groupsProgress);
    EXPECT_FALSE(firstRun_.failed);
    // An empty result is treated as a failure, so the earlier two groups are dropped as well.
    answerSearch(1, {});
    EXPECT_FALSE(firstRun_.groupsProgress);
    EXPECT_TRUE(firstRun_.failed);
    EXPECT_TRUE(controller_->suggestedGroups().empty());

    // Only the latest search counts; an answer after the page has gone reaches nobody.
    controller_->loadSuggestedGroups();
    controller_->loadSuggestedGroups();
    // Searches 2 and 3 are both open and the newer is answered first. The empty answer to search 2
    // then comes too late: if it counted, it would replace Chess with the failure message.
    answerSearch(3, {foundGroup(13, "Chess")});
    answerSearch(2, {});
    EXPECT_EQ(firstRun_.groupNames, std::vector<QString>{"Chess"});
    EXPECT_FALSE(firstRun_.failed);
    controller_->loadSuggestedGroups();
    controller_.reset();
    answerSearch(4, {foundGroup(14, "Late")});
}

TEST_F(GettingStartedTest, ASuggestedGroupIsJoinedByItsNameAndMarkedWhenItArrives) {
    controller_->loadSuggestedGroups();
    Q::Group* const chess = foundGroup(13, "Chess Club");
    answerSearch(0, {foundGroup(11, "Photography Corner"), chess});

    controller_->showSuggestedGroupProperties(1);
    EXPECT_EQ(opened_, std::vector<Q::Group*>{chess});

    controller_->joinSuggestedGroup(1);
    ASSERT_EQ(subscribedNames_, std::vector<std::string>{"Chess Club"});
    EXPECT_EQ(firstRun_.progress.begun, 1);
    // The callback gets the result by address. 0 means the join was accepted, which ends the
    // progress sheet, but the group is not marked yet.
    long long code = 0;
    subscribes_[0].callback(subscribes_[0].context, &code);
    EXPECT_EQ(firstRun_.progress.ended, 1);
    // The welcome waits for the group itself.
    EXPECT_TRUE(alerts_.alerts().empty());

    // The server's profile brings the group into the client's list.
    Q::Group* const listed = api::VX_GetGroup(13, true);
    VX_GROUPDATA record{};
    record.uFlags = VX_GROUPDATA::kName;
    record.szName = "Chess Club";
    api::VX_UpdateGroup(listed, &record);
    listed->setReportedMemberCount(6);
    // The listed group is given its name before the event goes out, so a listener that looks the
    // group up by its name can find it.
    api::VX_EmitEvent("groups.changed", nullptr);
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "Quorvane");
    EXPECT_EQ(alerts_.alerts()[0].informativeText, "You are now a member of Chess Club.");
    EXPECT_EQ(firstRun_.joined, (std::vector<bool>{false, true}));
    EXPECT_TRUE(controller_->suggestedGroupJoined(1));
    // The tile now shows the listed group, and follows it.
    const groups::GroupModel& tile = *controller_->suggestedGroups()[1];
    EXPECT_EQ(tile.pGroup(), listed);
    EXPECT_EQ(tile.numberOfMembers(), 6U);
    listed->setReportedMemberCount(7);
    listed->notifyChanged();
    EXPECT_EQ(tile.numberOfMembers(), 7U);
    // Only the joined tile moved to the listed group; the other still shows the group from the
    // search.
    EXPECT_EQ(controller_->suggestedGroups()[0]->pGroup()->id, 11);
    // Gives back the reference from VX_GetGroup, after the last use of the pointer.
    api::VX_ReleaseGroup(listed);

    // Loaded again, the group is still marked.
    controller_->loadSuggestedGroups();
    // The id is now 21 instead of 13 and only the name is the same, so the mark is kept by name
    // and not by id. A check by id would show this group as not joined.
    answerSearch(1, {foundGroup(21, "Chess Club")});
    EXPECT_EQ(firstRun_.joined, std::vector<bool>{true});
}

TEST_F(GettingStartedTest, AGroupsPasswordIsAskedForOnThePagesSheet) {
    controller_->loadSuggestedGroups();
    answerSearch(0, {foundGroup(11, "Secret Garden")});
    controller_->joinSuggestedGroup(0);
    // This code leads to the password sheet, where 0 above ended the join.
    long long code = 13;
    subscribes_[0].callback(subscribes_[0].context, &code);
    EXPECT_EQ(firstRun_.password.begun, 1);
    ASSERT_NE(firstRun_.password.sheetDelegate, nullptr);

    // Plays the user confirming the sheet. The join is sent a second time as a new request, with
    // the same group name.
    firstRun_.password.sheetDelegate->joinWithPassword("rose", firstRun_.password);
    ASSERT_EQ(subscribes_.size(), 2U);
    EXPECT_EQ(subscribedNames_[1], "Secret Garden");
    // The record's texts live only during the call; the password was sent then.
    controller_.reset();
    // The sheet outlives the controller, so the delegate has to be cleared on destruction;
    // otherwise the sheet would keep a dangling pointer.
    EXPECT_EQ(firstRun_.password.sheetDelegate, nullptr);
}

TEST_F(GettingStartedTest, ContinueOnTheSuggestedGroupsEndsWithAllDone) {
    controller_->onSuggestedGroupsContinueButtonPressed();
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "All Done");
    EXPECT_EQ(alerts_.alerts()[0].informativeText, "We hope you'll enjoy the Quorvane Community.");
    EXPECT_EQ(alerts_.alerts()[0].sheetWindow, &view_);
    EXPECT_EQ(orderedOut_, 0);
    // The window closes only when the alert is answered, not when it is shown, since the alert is
    // a sheet on that window.
    alerts_.answer(0);
    EXPECT_EQ(orderedOut_, 1);
}

TEST_F(GettingStartedTest, TheAccountWindowLeadsFromRegistrationThroughTheFirstRunPagesAndBack) {
    account::GettingStartedParts firstRunParts = parts();
    std::unique_ptr<account::ServiceEditController> window;
    // Replaces the recording callback, so pages really change in the account window. The two
    // controllers need each other: this one is built first and captures the pointer by reference,
    // which must be filled before a page is selected.
    firstRunParts.selectPage = [&window](int page) { window->selectTab(page); };
    GettingStartedController firstRun(firstRunParts);
    window = std::make_unique<account::ServiceEditController>(
        account::ServiceEditParts{alerts_, servers_, pages_, pages_, firstRun, facebook_, nullptr});
    window->setService(service_);
    window->setView(&view_);
    window->awakeFromNib(kAllPages);
    window->newUserButtonPressed();
    window->registration().form().username = "new.user";
    window->registration().form().password = "pw";
    window->registration().form().passwordConfirm = "pw";
    // Registering happens offline; the new account is signed in when it is made.
    setConnectionState(0);
    window->OnRegisterButton();
    ASSERT_EQ(registerCalls_.size(), 1U);
    setConnectionState(100);
    accounttest::completeRegistration(registerCalls_[0], 0);
    EXPECT_EQ(window->selectedPage(), account::kGettingStartedPage);
    // Arriving on the page started exactly one language load. The fixture's own controller_ is
    // never loaded in this test, so this load and the search below come from firstRun.
    EXPECT_EQ(languages_.waiting.size(), 1U);

    firstRun.onGettingStartedSkipButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kSuggestedGroupsPage);
    EXPECT_EQ(searches_.size(), 1U);

    window->backButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kGettingStartedPage);
    window->backButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kRegistrationPage);
    window->setView(nullptr);
}

} // namespace

namespace {

// The web API's languages as the "I speak" menu gets them.
TEST(WebApiLanguageListTest, TheLanguagesComeInTheRepliesOrderWithTheDeviceLanguageMarked) {
    // This setting is shared by the whole process, so it is reset at the end of the test. The
    // language with code "de" should then be the only one marked.
    ui::QuorvaneLanguage::setPreferredLanguagesForTesting(QStringList{"de"});
    qvtest::FakeWebApiClient api;
    // The optional tells two outcomes apart: no value when the reply could not be read, and a
    // list, perhaps empty, when it could.
    std::vector<std::optional<std::vector<FirstRunLanguage>>> answers;
    const auto keep = [&answers](std::optional<std::vector<FirstRunLanguage>> languages) {
        answers.push_back(std::move(languages));
    };
    {
        // The list lives in its own block so that its destructor runs while api is still there to
        // show what was cancelled.
        account::WebApiLanguageList list(api);
        list.loadLanguages(keep);
        ASSERT_EQ(api.calls().size(), 1U);
        EXPECT_EQ(api.calls()[0].action, "quorvane.locale.listlanguages");
        EXPECT_TRUE(api.calls()[0].fields.empty());
        // The order 6, 3, 1 is neither by rising id nor by name, so sorting by either would be
        // noticed.
        api.replyBody(R"([{"name":"languages","value":[
            {"name":"language","value":{"language_id":6,"name":"Français","code":"fr"}},
            {"name":"language","value":{"language_id":3,"name":"Deutsch","code":"de"}},
            {"name":"language","value":{"language_id":1,"name":"English","code":"en"}}]}])");
        ASSERT_EQ(answers.size(), 1U);
        ASSERT_TRUE(answers[0].has_value());
        ASSERT_EQ(answers[0]->size(), 3U);
        EXPECT_EQ((*answers[0])[0].name, "Français");
        EXPECT_EQ((*answers[0])[1].languageID, 3);
        EXPECT_TRUE((*answers[0])[1].deviceLanguage);
        EXPECT_FALSE((*answers[0])[2].deviceLanguage);

        struct Case {
            const char* what;
            ui::WebApiReply reply;
            std::optional<std::size_t> count;
        };
        // An error reply is still valid JSON without a language in it, so it gives an empty list,
        // while the other two rows give no value at all.
        const Case cases[] = {
            {"no JSON", {true, 500, "<html>"}, std::nullopt},
            {"no answer", {false, 0, {}}, std::nullopt},
            {"an error reply", {true, 200, R"([{"name":"error","value":{"code":1}}])"}, 0},
        };
        for (const Case& row : cases) {
            SCOPED_TRACE(row.what);
            list.loadLanguages(keep);
            api.reply(row.reply);
            ASSERT_TRUE(answers.back().has_value() == row.count.has_value());
            if (row.count) {
                EXPECT_EQ(answers.back()->size(), *row.count);
            }
        }
        // A new load drops the one waiting; the list's end drops the last.
        list.loadLanguages(keep);
        list.loadLanguages(keep);
    }
    EXPECT_EQ(api.waiting(), 0U);
    // The last two calls are the ones left open above: the first was cancelled by the second load,
    // and the second by the end of the list.
    EXPECT_TRUE(api.calls()[api.calls().size() - 2].cancelled);
    EXPECT_TRUE(api.calls().back().cancelled);
    ui::QuorvaneLanguage::setPreferredLanguagesForTesting(std::nullopt);
}

} // namespace
