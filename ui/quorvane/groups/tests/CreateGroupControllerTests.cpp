/*
 * Exercises the create-group controller without a real window: a fake view keeps the form in plain
 * fields, a fake web client holds the list requests, and a registered function takes the create
 * command. Pressing Create runs the checks, then either raises an alert or begins the progress
 * sheet and sends the arguments, which are copied into sent_. A test plays the reply by calling
 * the stored completion and then looks at the sheets, the alerts and the view. The two list
 * replies have to be given in the order of the requests, categories before languages.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "tests/support/FakeWebApiClient.h"
#include "ui/common/LanguageDataSource.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/groups/CategoryDataSource.h"
#include "ui/quorvane/groups/CreateGroupController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using groups::CreateGroupController;
using groupstest::FakeSheet;
using Field = groups::CreateGroupController::Field;

// The ids differ from the row numbers on purpose: row 1 is id 14, so a row sent in place of an id
// would be noticed.
constexpr char kCategories[] =
    R"([{"name":"categories","value":[)"
    R"({"name":"category","value":{"category_id":8,"name":"Business","description":"Work"}},)"
    R"({"name":"category","value":{"category_id":14,"name":"Music","description":"Songs"}}]}])";
// German comes before English here, but the chooser sorts by name: row 0 is English with id 1 and
// row 1 is German with id 3.
constexpr char kLanguages[] =
    R"([{"name":"languages","value":[)"
    R"({"name":"language","value":{"language_id":3,"name":"German","code":"de"}},)"
    R"({"name":"language","value":{"language_id":1,"name":"English","code":"en"}}]}])";

// The window on screen, as the controller sees it.
class FakeCreateGroupView final : public groups::CreateGroupView {
public:
    // The address serves only as an identity, to be compared with the window an alert or a sheet
    // was shown on.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString nameText() const override { return name; }
    // Counts as well as stores, so a test can tell text that was written back from text that was
    // left alone. Both setters share the one counter.
    void setNameText(const QString& text) override {
        name = text;
        ++putBack;
    }
    [[nodiscard]] QString descriptionText() const override { return description; }
    void setDescriptionText(const QString& text) override {
        description = text;
        ++putBack;
    }
    [[nodiscard]] int selectedCategoryIndex() const override { return category; }
    [[nodiscard]] int selectedLanguageIndex() const override { return language; }
    [[nodiscard]] bool exDirectoryChecked() const override { return exDirectory; }
    [[nodiscard]] bool matureChecked() const override { return mature; }
    [[nodiscard]] bool adultChecked() const override { return adult; }
    [[nodiscard]] bool consentChecked() const override { return consent; }
    // Only the call is counted; the tests reach the category list through the controller instead.
    void setDataSources(groups::CategoryDataSource& /*categories*/,
                        ui::LanguageDataSource& /*languages*/) override {
        ++dataSourcesSet;
    }
    groups::ModalSheet& progressSheet() override { return progress; }
    groups::ModalSheet& completeSheet() override { return complete; }
    void openURL(const QString& url) override { opened.push_back(url); }
    void close() override { ++closed; }

    QString name;
    QString description;
    // -1 means that no row is chosen, as with a combo box.
    int category = -1;
    int language = -1;
    bool exDirectory = false;
    bool mature = false;
    bool adult = false;
    // Ticked by default, unlike the other boxes, so tests about something else get past the
    // consent check.
    bool consent = true;
    int putBack = 0;
    int closed = 0;
    int dataSourcesSet = 0;
    std::vector<QString> opened;
    FakeSheet progress;
    FakeSheet complete;
};

class CreateGroupTest : public groupstest::GroupsFixture {
protected:
    // The functions are registered before the controller is built, and the view is set before
    // windowDidLoad(), which hands it the data sources. When the constructor ends, the two list
    // requests are waiting for their answers.
    CreateGroupTest() {
        VX_CONTACTDATA record{};
        // The flags name the two fields that are filled in below.
        record.uFlags = VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService;
        record.contactId = 2001;
        record.hService = service_;
        me_ = api::VX_CreateContact(&record);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str(),
                                 &myHandle, this);
        api::VX_RegisterFunction(api::kCreateGroupWebCommand, &createGroupWeb, this);
        controller_ = std::make_unique<CreateGroupController>(alerts_, webApi_);
        controller_->setView(&view_);
        controller_->windowDidLoad();
    }
    // The controller goes first, while the functions, the view and the contact it works with still
    // exist. The contact is released last, after the function that hands it out is gone.
    ~CreateGroupTest() override {
        controller_.reset();
        api::VX_UnregisterFunction(api::kCreateGroupWebCommand);
        api::VX_UnregisterFunction(api::ServiceFunctionName(service_, "GetMyHandle").c_str());
        me_->release();
    }

    // A registered function is a plain function pointer, so the fixture comes back through the
    // context, and the contact's pointer travels as a number in the return value.
    static std::size_t myHandle(void* context, void* /*argument*/) {
        return reinterpret_cast<std::size_t>(static_cast<CreateGroupTest*>(context)->me_);
    }
    // The arguments are copied along with their completion, so a test can still answer after this
    // call has returned.
    static std::size_t createGroupWeb(void* context, void* argument) {
        static_cast<CreateGroupTest*>(context)->sent_.push_back(
            *static_cast<const api::CreateGroupWebArgs*>(argument));
        return 1;
    }

    // Answers the category and the language list, in the order the window asked.
    void loadLists() {
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_EQ(webApi_.calls().size(), 2U);
        ASSERT_TRUE(webApi_.replyBody(kCategories));
        ASSERT_TRUE(webApi_.replyBody(kLanguages));
    }
    // A form that passes every check.
    void fillIn() {
        view_.name = QStringLiteral("Night Owls");
        view_.description = QStringLiteral("For those awake late");
        view_.consent = true;
    }
    // With no alert raised this gives an empty string, so a comparison fails cleanly and back() is
    // not called on an empty list.
    [[nodiscard]] std::string lastMessage() const {
        return alerts_.alerts().empty() ? std::string()
                                        : alerts_.alerts().back().informativeText.toStdString();
    }

    // The client and the view are declared before the controller, so they are destroyed after it.
    qvtest::FakeWebApiClient webApi_;
    FakeCreateGroupView view_;
    std::unique_ptr<CreateGroupController> controller_;
    Q::Contact* me_ = nullptr;
    std::vector<api::CreateGroupWebArgs> sent_;
};

TEST_F(CreateGroupTest, TheWindowLoadsCategoriesAndLanguagesOnceWhenItHasLoaded) {
    ASSERT_EQ(webApi_.calls().size(), 2U);
    EXPECT_EQ(webApi_.calls()[0].action, "quorvane.group.category.list");
    EXPECT_TRUE(webApi_.calls()[0].fields.empty());
    EXPECT_EQ(webApi_.calls()[1].action, "quorvane.locale.listlanguages");
    EXPECT_EQ(view_.dataSourcesSet, 1);

    groups::CategoryDataSource& categories = *controller_->categoryDataSource();
    EXPECT_TRUE(categories.isLoading());
    EXPECT_EQ(categories.numberOfItems(), 0);
    loadLists();
    EXPECT_FALSE(categories.isLoading());
    ASSERT_EQ(categories.numberOfItems(), 2);
    // The web API's order and names.
    EXPECT_EQ(categories.objectValueForItemAtIndex(0), "Business");
    EXPECT_EQ(categories.objectValueForItemAtIndex(1), "Music");
    // Index 2 is one past the last item and must give a null value.
    EXPECT_TRUE(categories.objectValueForItemAtIndex(2).isNull());

    // A second load is the view's only.
    controller_->windowDidLoad();
    EXPECT_EQ(webApi_.calls().size(), 2U);
    EXPECT_EQ(view_.dataSourcesSet, 2);
}

TEST_F(CreateGroupTest, TheCategoryListSurvivesBadAnswersAsTheWindowExpects) {
    // A client of its own, since the fixture's already holds the controller's two unanswered
    // requests.
    qvtest::FakeWebApiClient api;
    struct Case {
        const char* what;
        std::optional<QByteArray> body; // none: no answer at all
        bool loading;
        int items;
    };
    // Only a missing answer leaves the source loading. An answer of whatever kind ends it, even
    // with nothing usable inside: the language list is valid JSON but holds no categories, so it
    // gives 0 items.
    const Case cases[] = {
        {"no answer", std::nullopt, true, 0},
        {"not JSON", QByteArray("<html>oops</html>"), false, 0},
        {"an error reply", QByteArray(R"([{"name":"error","value":{"code":8000}}])"), false, 0},
        {"another list", QByteArray(kLanguages), false, 0},
        {"the list", QByteArray(kCategories), false, 2},
    };
    for (const Case& c : cases) {
        // Building the source is enough to send its request, which can be answered straight away.
        // The callback is set before the reply so that the change is counted.
        groups::CategoryDataSource source(api);
        int changes = 0;
        source.setChanged([&changes] { ++changes; });
        if (c.body) {
            ASSERT_TRUE(api.replyBody(*c.body)) << c.what;
        } else {
            ASSERT_TRUE(api.fail()) << c.what;
        }
        EXPECT_EQ(source.isLoading(), c.loading) << c.what;
        EXPECT_EQ(source.numberOfItems(), c.items) << c.what;
        // One notification for each answer received, and none when the call fails.
        EXPECT_EQ(changes, c.loading ? 0 : 1) << c.what;
    }
    // A data source that goes while its list loads drops the call.
    { groups::CategoryDataSource leaving(api); }
    EXPECT_TRUE(api.calls().back().cancelled);
}

TEST_F(CreateGroupTest, TheChecksRunInOrderAndTheFirstFailureIsShown) {
    const QString fifty(50, QLatin1Char('n'));
    struct Case {
        const char* what;
        bool online;
        QString name;
        QString description;
        bool consent;
        const char* message; // null: the form passes
    };
    // The offline row also has a short name, a long description and no consent, yet only the
    // connection is reported. Rows such as "one letter" and "long description" likewise break a
    // later rule, which shows the check that wins. The limits are inclusive: a name of 2 or 50
    // characters passes, 1 or 51 does not, and a description may be empty or have 50.
    const Case cases[] = {
        {"offline comes first", false, QStringLiteral("x"), QString(51, QLatin1Char('d')), false,
         "You are not currently connected to this service"},
        {"one letter", true, QStringLiteral("x"), QString(51, QLatin1Char('d')), false,
         "Name must be at least 2 characters"},
        {"empty name", true, QString(), QString(), true, "Name must be at least 2 characters"},
        {"51 characters", true, fifty + QLatin1Char('n'), QString(51, QLatin1Char('d')), false,
         "Name cannot be longer than 50 characters"},
        {"long description", true, QStringLiteral("ab"), QString(51, QLatin1Char('d')), false,
         "Description cannot be longer than 50 characters"},
        {"no consent", true, QStringLiteral("ab"), QString(50, QLatin1Char('d')), false,
         "You must accept the Quorvane Community Guidelines to create a group"},
        {"two letters", true, QStringLiteral("AB"), QString(), true, nullptr},
        {"fifty characters", true, fifty, QString(50, QLatin1Char('d')), true, nullptr},
    };
    for (const Case& c : cases) {
        setOnline(c.online);
        view_.name = c.name;
        view_.description = c.description;
        view_.consent = c.consent;
        // Alerts and requests pile up across the rows, so each row is measured against the counts
        // before its own press.
        const std::size_t alertsBefore = alerts_.alerts().size();
        const std::size_t sentBefore = sent_.size();
        controller_->createButtonPressed();
        // The two passing rows follow each other with no reply in between: an unanswered request
        // does not keep the next press from sending.
        if (c.message == nullptr) {
            EXPECT_EQ(alerts_.alerts().size(), alertsBefore) << c.what;
            EXPECT_EQ(sent_.size(), sentBefore + 1) << c.what;
            continue;
        }
        ASSERT_EQ(alerts_.alerts().size(), alertsBefore + 1) << c.what;
        const ui::Alert& alert = alerts_.alerts().back();
        EXPECT_EQ(alert.message, "Missing Information") << c.what;
        EXPECT_EQ(alert.informativeText.toStdString(), c.message) << c.what;
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")}) << c.what;
        EXPECT_EQ(alert.sheetWindow, view_.window()) << c.what;
        EXPECT_EQ(sent_.size(), sentBefore) << c.what;
        // The failing rows come before the passing ones, so nothing has been sent yet and the
        // progress sheet must not have begun either.
        EXPECT_EQ(view_.progress.begun, static_cast<int>(sent_.size())) << c.what;
    }
}

TEST_F(CreateGroupTest, TheRequestCarriesTheFormAsTheServiceExpectsIt) {
    loadLists();
    view_.name = QStringLiteral("Tea & ÄPFEL");
    view_.description = QStringLiteral("Brew it");
    view_.category = 1;
    view_.language = 1; // German: the list is sorted by name
    view_.mature = true;
    view_.adult = true;
    controller_->createButtonPressed();
    ASSERT_EQ(sent_.size(), 1U);
    const api::CreateGroupWebArgs& args = sent_[0];
    // The name goes out in lower case, letters outside ASCII included, and the ampersand is not
    // escaped. The description keeps its case.
    EXPECT_EQ(args.name, "tea & äpfel");
    EXPECT_EQ(args.shortDescription, "Brew it");
    EXPECT_EQ(args.longDescription, "");
    // The user id is that of the contact returned by the registered GetMyHandle function.
    EXPECT_EQ(args.userId, 2001);
    // Row 1 was looked up in the loaded list, which gives id 14.
    EXPECT_EQ(args.categoryId, 14);
    EXPECT_EQ(args.languageId, 3);
    EXPECT_FALSE(args.hidden);
    EXPECT_TRUE(args.mature);
    EXPECT_TRUE(args.adult);
    EXPECT_TRUE(args.agreeTerms);
    EXPECT_TRUE(view_.progress.visible);
    EXPECT_EQ(view_.progress.shownOn, view_.window());
    // No reply has come, so the controller still counts as creating; the second press below is
    // sent all the same.
    EXPECT_TRUE(controller_->isCreating());

    // Nothing chosen, nothing described: no ids and no description go out.
    view_.category = -1;
    view_.language = -1;
    view_.description.clear();
    view_.exDirectory = true;
    view_.mature = false;
    view_.adult = false;
    controller_->createButtonPressed();
    ASSERT_EQ(sent_.size(), 2U);
    EXPECT_EQ(sent_[1].shortDescription, "");
    EXPECT_EQ(sent_[1].categoryId, 0);
    EXPECT_EQ(sent_[1].languageId, 0);
    EXPECT_TRUE(sent_[1].hidden);
    EXPECT_FALSE(sent_[1].mature);
    EXPECT_FALSE(sent_[1].adult);
}

TEST_F(CreateGroupTest, TheFlagsHoldOneByteForEachBox) {
    struct Case {
        bool exDirectory, mature, adult, consent;
        std::uint32_t flags;
    };
    // Each box is worth 1 in a byte of its own: 1, 256, 65536 and 16777216 for the four in order.
    // The last three together make 256 + 65536 + 16777216 = 16843008, and the first adds 1 to
    // that.
    const Case cases[] = {
        {false, false, false, false, 0},       {true, false, false, false, 1},
        {false, true, false, false, 256},      {false, false, true, false, 65536},
        {false, false, false, true, 16777216}, {false, true, true, true, 16843008},
        {true, true, true, true, 16843009},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateGroupController::createFlags(c.exDirectory, c.mature, c.adult, c.consent),
                  c.flags);
    }
}

TEST_F(CreateGroupTest, ChoosersStillLoadingSendNoCategoryOrLanguage) {
    fillIn();
    // Rows are chosen although neither list has been answered, so there is no id behind them and 0
    // goes out.
    view_.category = 0;
    view_.language = 1;
    controller_->createButtonPressed();
    ASSERT_EQ(sent_.size(), 1U);
    EXPECT_EQ(sent_[0].categoryId, 0);
    EXPECT_EQ(sent_[0].languageId, 0);

    // A chosen row past the loaded list counts as none.
    loadLists();
    // Both lists hold two entries, rows 0 and 1, so row 2 is the first one past the end.
    view_.category = 2;
    view_.language = 2;
    controller_->createButtonPressed();
    ASSERT_EQ(sent_.size(), 2U);
    EXPECT_EQ(sent_[1].categoryId, 0);
    EXPECT_EQ(sent_[1].languageId, 0);
}

TEST_F(CreateGroupTest, TheFieldsLoseWhatNamesMayNotCarryAsTheyAreTyped) {
    struct Case {
        const char* what;
        Field field;
        QString typed;
        QString kept;
    };
    const QString a49(49, QLatin1Char('a'));
    const QString a48(48, QLatin1Char('a'));
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two units
    const QString longDescription(80, QLatin1Char('d'));
    // A name is kept to 50 UTF-8 bytes, and a character lying across the limit is dropped whole:
    // 49 + 2 bytes keeps the 49 letters, 48 + 4 keeps 48, while 46 + 4 is exactly 50 and stays.
    // Characters are stripped before the length is cut: two brackets and 50 letters make 52 bytes,
    // yet all 50 letters remain. In the description, removing the star leaves the spaces on both
    // sides of it.
    const Case cases[] = {
        {"plain", Field::Name, QStringLiteral("Night Owls"), QStringLiteral("Night Owls")},
        {"brackets", Field::Name, QStringLiteral("[Owls]"), QStringLiteral("Owls")},
        {"stars", Field::Name, QString::fromUtf8("\xE2\x98\x85Owls\xE2\x98\x86"),
         QStringLiteral("Owls")},
        {"private use and marks", Field::Name,
         QString::fromUtf8("O\xEE\x80\x80w\xEF\xA3\xBFl\xE2\x8B\x86s\xE2\x93\x98"),
         QStringLiteral("Owls")},
        {"cut at fifty bytes", Field::Name, QString(60, QLatin1Char('z')),
         QString(50, QLatin1Char('z'))},
        {"a two-byte letter across the cut", Field::Name, a49 + QString::fromUtf8("\xC3\xA9"), a49},
        {"a four-byte character across the cut", Field::Name, a48 + grin, a48},
        {"a four-byte character that fits", Field::Name, QString(46, QLatin1Char('a')) + grin,
         QString(46, QLatin1Char('a')) + grin},
        {"stripped after the cut is measured", Field::Name,
         QStringLiteral("[]") + QString(50, QLatin1Char('q')), QString(50, QLatin1Char('q'))},
        {"description stripped", Field::Description, QString::fromUtf8("[Late] \xE2\x98\x85 talk"),
         QStringLiteral("Late  talk")},
        {"description never cut", Field::Description, longDescription, longDescription},
    };
    for (const Case& c : cases) {
        view_.name.clear();
        view_.description.clear();
        // Clearing the strings directly does not count as putting text back, but the count of the
        // previous row has to go.
        view_.putBack = 0;
        (c.field == Field::Name ? view_.name : view_.description) = c.typed;
        // Only the field is named in the call; the controller fetches the text from the view, so
        // it must be in place already.
        controller_->textDidChange(c.field);
        EXPECT_EQ(c.field == Field::Name ? view_.name : view_.description, c.kept) << c.what;
        // Text that passes untouched is not put back (which would move the cursor).
        EXPECT_EQ(view_.putBack, c.typed == c.kept ? 0 : 1) << c.what;
    }
    // The description field is not cut, so its check still matters.
    view_.name = QStringLiteral("ab");
    view_.description = longDescription;
    controller_->createButtonPressed();
    EXPECT_EQ(lastMessage(), "Description cannot be longer than 50 characters");
}

TEST_F(CreateGroupTest, FailuresAreShownAndTheFormStaysForAnotherTry) {
    struct Case {
        std::int32_t code;
        const char* message;
        const char* shown;
    };
    // Codes 9000, 7000, 8000 and 13000 have fixed texts that win over the service's own message.
    // For other codes the service's message is shown as it came, with percent signs and tags
    // untouched. If it is empty, a general sentence carries the code, as for 42 and 100.
    const Case cases[] = {
        {9000, "Name taken, sorry", "A group with this name already exists."},
        {7000, "", "Unknown API"},
        {8000, "whatever", "API Error"},
        {13000, "", "This product has been discontinued."},
        {5, "A group of that name already exists", "A group of that name already exists"},
        {42, "", "An unexpected error has occured while creating the group (42)"},
        {100, "", "An unexpected error has occured while creating the group (100)"},
        {-1, "%s %n <b>", "%s %n <b>"},
    };
    fillIn();
    for (const Case& c : cases) {
        // The form was filled in once before the loop, so each new press also proves that the last
        // failure left it usable.
        controller_->createButtonPressed();
        ASSERT_FALSE(sent_.empty());
        EXPECT_TRUE(view_.progress.visible);
        api::GroupWebResult result;
        result.errorCode = c.code;
        result.errorMessage = c.message;
        // The completion acts during this call, so the sheet must already be gone on the next
        // line.
        sent_.back().completion(result);
        EXPECT_FALSE(view_.progress.visible) << c.code;
        EXPECT_FALSE(controller_->isCreating()) << c.code;
        ASSERT_FALSE(alerts_.alerts().empty());
        EXPECT_EQ(alerts_.alerts().back().message, "Missing Information");
        EXPECT_EQ(lastMessage(), c.shown) << c.code;
        EXPECT_EQ(view_.complete.begun, 0);
        EXPECT_EQ(view_.closed, 0);
        EXPECT_EQ(view_.name, "Night Owls");
    }
    // Nothing is sent again by itself.
    EXPECT_EQ(sent_.size(), std::size(cases));
}

TEST_F(CreateGroupTest, SuccessShowsTheCompletionSheetWhoseButtonClosesTheWindow) {
    fillIn();
    controller_->createButtonPressed();
    ASSERT_EQ(sent_.size(), 1U);
    api::GroupWebResult result;
    result.succeeded = true;
    result.groupId = 7102;
    sent_[0].completion(result);
    EXPECT_FALSE(view_.progress.visible);
    EXPECT_EQ(view_.progress.ended, 1);
    EXPECT_TRUE(view_.complete.visible);
    EXPECT_EQ(view_.complete.shownOn, view_.window());
    EXPECT_TRUE(alerts_.alerts().empty());
    // The window stays open under the completion sheet until its button is pressed.
    EXPECT_EQ(view_.closed, 0);

    controller_->finishedButtonPressed();
    EXPECT_FALSE(view_.complete.visible);
    EXPECT_EQ(view_.closed, 1);
    // Cancel closes too. The fake counts the calls, so the number goes from 1 to 2.
    controller_->cancelButtonPressed();
    EXPECT_EQ(view_.closed, 2);
}

TEST_F(CreateGroupTest, AnAnswerAfterTheWindowHasGoneReachesNobody) {
    fillIn();
    controller_->createButtonPressed();
    ASSERT_EQ(sent_.size(), 1U);
    // The completion in sent_ outlives the controller. Calling it must not touch the destroyed
    // object, and the view, which is still alive, would record a sheet shown by mistake.
    controller_.reset();
    api::GroupWebResult result;
    result.succeeded = true;
    sent_[0].completion(result);
    EXPECT_EQ(view_.complete.begun, 0);
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(CreateGroupTest, WithoutAClientToTakeTheRequestTheProgressSheetEnds) {
    // With the function gone the command has no taker. The form still passes the checks, so the
    // progress sheet begins once and has to be ended again, and the user gets the same message as
    // when offline.
    api::VX_UnregisterFunction(api::kCreateGroupWebCommand);
    fillIn();
    controller_->createButtonPressed();
    EXPECT_FALSE(view_.progress.visible);
    EXPECT_EQ(view_.progress.begun, 1);
    EXPECT_FALSE(controller_->isCreating());
    EXPECT_EQ(lastMessage(), "You are not currently connected to this service");
}

TEST_F(CreateGroupTest, TheGuidelinesOpenOnTheServiceWebSite) {
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:8123"));
    controller_->quorvaneCommunityGuidelines();
    // The override is static and would carry over into other tests, so it is cleared before the
    // first assertion that could leave this one early.
    ui::ServiceHosts::setWebHostOverride({});
    ASSERT_EQ(view_.opened.size(), 1U);
    EXPECT_EQ(view_.opened[0], "http://127.0.0.1:8123/community-guidelines/");
}

} // namespace
