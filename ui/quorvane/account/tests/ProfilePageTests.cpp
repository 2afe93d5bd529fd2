/*
 * Checks how the profile page turns the stored keys into a form and the form back into keys. Most
 * tests load the page first, then change its form or send it an event, and compare the form shown
 * or the whole stored map. Loading has two stages, the profile at once and the languages when the
 * web reply arrives, so some tests look at the page between them. Saving depends on a loaded
 * profile and on the connection state.
 */
#include "ui/quorvane/account/tests/ProfilePageFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiProfile.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "ui/common/VXDate.h"
#include "ui/quorvane/account/ProfilePageController.h"
#include "ui/quorvane/profile/MyExtendedProfile.h"

#include <gtest/gtest.h>

#include <QTime>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using account::GenderBox;
using account::ProfileForm;
using account::ProfilePageController;
using account::RelationshipBox;
using accounttest::kLanguages;
using accounttest::kStored;
using accounttest::listOf;

class ProfilePageTest : public accounttest::ProfilePageFixture {};

// A date as the page writes it.
QString shownDate(const QDate& date) {
    // Noon exists on every day, while midnight can be skipped where clocks change at that hour.
    // Using the page's own formatter keeps the expected text independent of the date format in
    // use.
    return ui::VXDate::stringWithDateStyle(QDateTime(date, QTime(12, 0)),
                                           ui::VXDate::DateStyle::Medium);
}

TEST_F(ProfilePageTest, LoadFillsThePageAndThenTheLanguages) {
    page_.loadProfile();
    EXPECT_EQ(profileRequests_, 1);
    const ProfileForm& form = pageView_.shown;
    EXPECT_EQ(form.firstName, "Ada");
    // The stored profile has no middle name, and a missing key shows as an empty field.
    EXPECT_EQ(form.middleName, "");
    EXPECT_EQ(form.surname, "Lind");
    EXPECT_EQ(form.pickerDate, QDate(1988, 11, 9));
    EXPECT_EQ(form.dateOfBirth,
              ui::VXDate::stringWithDateStyle(QDateTime(QDate(1988, 11, 9), QTime(12, 0)),
                                              ui::VXDate::DateStyle::Medium));
    EXPECT_FALSE(form.datePickerVisible);
    EXPECT_FALSE(form.male);
    // The stored value 2 ticks the female box; the table of saved cases further down shows 1 for
    // male and 0 for neither.
    EXPECT_TRUE(form.female);
    // Stored values count from 1 and the boxes from 0, so the stored 5 ticks the box at index 4.
    EXPECT_EQ(form.relationship, (std::array<bool, 6>{false, false, false, false, true, false}));
    EXPECT_TRUE(form.lookingForDating);
    EXPECT_TRUE(form.lookingForNetworking);
    EXPECT_FALSE(form.lookingForFriendship);
    EXPECT_FALSE(form.lookingForRelationship);
    EXPECT_EQ(form.aboutMe, "Hiker");
    EXPECT_EQ(form.websites, "a.example, b.example");
    EXPECT_EQ(form.tags, "hiking");
    // The stored flags are 1, which hides the age and not the date of birth. Hiding both is saved
    // as 3, so the date of birth adds 2.
    EXPECT_TRUE(form.hideAge);
    EXPECT_FALSE(form.hideDateOfBirth);
    // The list shows this single entry until the reply arrives, while the rest of the page is
    // already filled.
    EXPECT_EQ(form.languageItems, QStringList{"Loading..."});
    EXPECT_TRUE(form.languageLoading);
    ASSERT_EQ(webApi_.calls().size(), 1U);
    EXPECT_EQ(webApi_.calls()[0].action, "quorvane.locale.listlanguages");
    EXPECT_TRUE(webApi_.calls()[0].fields.empty());

    ASSERT_TRUE(webApi_.replyBody(kLanguages));
    EXPECT_EQ(pageView_.shown.languageItems,
              (QStringList{"Please Select", "English", "Deutsch", "Eesti"}));
    // "Please Select" takes index 0, so the stored language 39, third in the reply, is at index 3.
    EXPECT_EQ(pageView_.shown.languageIndex, 3);
    EXPECT_FALSE(pageView_.shown.languageLoading);
}

TEST_F(ProfilePageTest, AFailedOrUnreadableLanguageListOnlyStopsTheProgress) {
    // This leaves a profile holding nothing but a language, one that the reply used later does not
    // contain.
    store({{"lang", "77"}});
    page_.loadProfile();
    ASSERT_TRUE(webApi_.fail());
    EXPECT_EQ(pageView_.shown.languageItems, QStringList{"Loading..."});
    EXPECT_FALSE(pageView_.shown.languageLoading);
    // Every load asks for the languages again, so each one in this test gets its own answer.
    page_.loadProfile();
    // An answer that is not JSON at all, such as a gateway's error page, is treated like a failed
    // request.
    ASSERT_TRUE(webApi_.replyBody("<html>Bad Gateway</html>"));
    EXPECT_EQ(pageView_.shown.languageItems, QStringList{"Loading..."});
    EXPECT_FALSE(pageView_.shown.languageLoading);

    // A reply without languages leaves only "Please Select"; a language the list does not
    // have leaves it chosen.
    page_.loadProfile();
    ASSERT_TRUE(webApi_.replyBody(R"([{"name": "countries", "value": []}])"));
    EXPECT_EQ(pageView_.shown.languageItems, QStringList{"Please Select"});
    page_.loadProfile();
    ASSERT_TRUE(webApi_.replyBody(kLanguages));
    EXPECT_EQ(pageView_.shown.languageIndex, 0);
    // Each of the four requests was answered, and a failure did not lead to an automatic retry.
    EXPECT_EQ(webApi_.waiting(), 0U);
}

// Each case stores a profile, loads it, edits the page and saves. The whole map is then compared,
// so keys the edit did not concern, such as "utc_offset", are shown to survive.
TEST_F(ProfilePageTest, SaveMapsThePageOntoTheProfile) {
    struct Case {
        const char* name = nullptr;
        std::function<void(ProfilePageController&)> edit;
        // Keys the save should add or overwrite; left empty, the stored profile must come back
        // unchanged.
        std::map<std::string, std::string> changes = {};
        // Keys the save should delete altogether, which differs from storing an empty value.
        std::vector<std::string> removed = {};
        // Stored in place of kStored's values before the page loads.
        std::map<std::string, std::string> before = {};
    };
    const Case cases[] = {
        {"unchanged page", [](ProfilePageController&) {}, {}, {}},
        {"dating and networking give 10",
         [](ProfilePageController& page) {
             // The profile starts from 1 here, not from the usual 10, so the expected 10 has to
             // come from the save.
             page.form().lookingForFriendship = false;
             page.form().lookingForNetworking = true;
             page.form().lookingForDating = true;
         },
         {{"after", "10"}},
         {},
         {{"after", "1"}}},
        {"friendship and relationship give 5",
         [](ProfilePageController& page) {
             // The loaded 10 has the networking and dating boxes ticked. Swapping them for the
             // other two gives 5, so the two pairs share no bits and together make 15.
             page.form().lookingForNetworking = false;
             page.form().lookingForDating = false;
             page.form().lookingForFriendship = true;
             page.form().lookingForRelationship = true;
         },
         {{"after", "5"}},
         {}},
        {"male, single and both hidden",
         [](ProfilePageController& page) {
             // Ticking Male also has to untick the stored Female, or the saved value would not be
             // a plain 1.
             page.onGenderStateChanged(GenderBox::Male, true);
             page.onRelationshipStateChanged(RelationshipBox::Single, true);
             // The age is already hidden by the stored 1, so hiding the date of birth too gives 1
             // + 2 = 3.
             page.form().hideDateOfBirth = true;
         },
         {{"sex", "1"}, {"relstatus", "1"}, {"dob_flags", "3"}},
         {}},
        {"no gender, no relationship",
         [](ProfilePageController& page) {
             // Unticking the last box writes 0; the key stays in the profile.
             page.onGenderStateChanged(GenderBox::Female, false);
             page.onRelationshipStateChanged(RelationshipBox::ItsComplicated, false);
         },
         {{"sex", "0"}, {"relstatus", "0"}},
         {}},
        {"an empty date field keeps the stored date of birth",
         [](ProfilePageController& page) {
             page.form().dateOfBirth.clear();
             // The picker's date is changed as well, to show that the empty text field decides and
             // the picker's date is not saved in its place.
             page.form().pickerDate = QDate(2001, 1, 2);
         },
         {},
         {}},
        {"a picked date",
         [](ProfilePageController& page) {
             // A picked date is split over three keys, written without leading zeros.
             page.onDateOfBirthSelected({2001, 1, 2});
         },
         {{"dob_d", "2"}, {"dob_m", "1"}, {"dob_y", "2001"}},
         {}},
        {"a typed date",
         [](ProfilePageController& page) {
             // The text is changed without an edit event, so saving has to read the field itself.
             page.form().dateOfBirth = shownDate({1990, 3, 25});
         },
         {{"dob_d", "25"}, {"dob_m", "3"}, {"dob_y", "1990"}},
         {}},
        {"a typed text that names no date keeps the stored date",
         [](ProfilePageController& page) { page.form().dateOfBirth = "next summer"; },
         {},
         {}},
        {"a typed date before 1900 or after today keeps the stored date",
         [](ProfilePageController& page) {
             page.form().dateOfBirth = shownDate({203, 6, 15});
             // The edit event deals with the year 203 before tomorrow's date is put in. That
             // second date gets no event, so the save itself has to turn it down.
             page.onDateOfBirthEdited();
             page.form().dateOfBirth = shownDate(QDate::currentDate().addDays(1));
         },
         {},
         {}},
        {"a picked date out of range is ignored",
         [](ProfilePageController& page) {
             // One day before 1 January 1900, the earliest date the page is shown to accept. A
             // date a year ahead tests the other end.
             page.onDateOfBirthSelected({1899, 12, 31});
             page.onDateOfBirthSelected(QDate::currentDate().addYears(1));
         },
         {},
         {}},
        {"a stored date out of range is kept, not written again",
         [](ProfilePageController&) {},
         {},
         {},
         {{"dob_y", "203"}}},
        {"Please Select keeps the language",
         [](ProfilePageController& page) { page.form().languageIndex = 0; },
         {},
         {}},
        {"a chosen language",
         [](ProfilePageController& page) { page.form().languageIndex = 2; },
         {{"lang", "3"}},
         {}},
        {"texts typed and emptied",
         [](ProfilePageController& page) {
             // Texts are stored as UTF-8, so the first letter becomes the two bytes c3 85 in the
             // expected value.
             page.form().firstName = QString::fromUtf8("Åsa");
             page.form().surname.clear();
             page.form().aboutMe.clear();
             // Split at the commas with spaces trimmed. The gap between the two commas is kept as
             // an empty item, giving three entries.
             page.form().websites = "c.example ,, d.example";
         },
         {{"name1", "\xc3\x85sa"}, {"urls", listOf({"c.example", "", "d.example"})}},
         {"name3", "about"}},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> expected = kStored;
        for (const auto& [key, value] : c.before) {
            expected[key] = value;
        }
        // The cases share one fixture, so the full profile is written each time and nothing is
        // carried over from the case before.
        store(expected);
        load();
        c.edit(page_);
        // Saving reports success even if the page is unchanged or a date was ignored.
        EXPECT_TRUE(page_.saveProfile()) << c.name;
        for (const auto& [key, value] : c.changes) {
            expected[key] = value;
        }
        for (const std::string& key : c.removed) {
            expected.erase(key);
        }
        EXPECT_EQ(stored(), expected) << c.name;
    }
    // Dates that could not be used were passed over silently, without an alert.
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(ProfilePageTest, SavingOfflineTellsTheUserAndSavesNothing) {
    // Fails without an alert: the five counted below belong to the five offline states.
    EXPECT_FALSE(page_.saveProfile()) << "nothing loaded yet";
    load();
    page_.form().aboutMe = "Changed";
    for (const int state : {0, 10, 40, 120, 140}) {
        setConnectionState(state);
        // The edit stays in the form through each refusal, which is why it can still be saved once
        // the connection is back.
        EXPECT_FALSE(page_.saveProfile()) << state;
    }
    ASSERT_EQ(alerts_.alerts().size(), 5U);
    const ui::Alert& alert = alerts_.alerts().front();
    EXPECT_EQ(alert.message, "Not Connected");
    EXPECT_EQ(alert.informativeText, "Cannot save profile.");
    EXPECT_EQ(alert.buttons, QStringList{"OK"});
    EXPECT_EQ(alert.sheetWindow, &pageView_);
    EXPECT_EQ(stored(), kStored);
    EXPECT_EQ(updatesSent_, 0);

    // These states count as connected for saving, although they are below the fixture's usual 100.
    for (const int state : {50, 60, 70}) {
        setConnectionState(state);
        EXPECT_TRUE(page_.saveProfile()) << state;
    }
    EXPECT_EQ(stored().at("about"), "Changed");
    // Three saves succeed but one update is sent: the first stores the change, and the other two
    // find nothing new to send.
    EXPECT_EQ(updatesSent_, 1);
}

TEST_F(ProfilePageTest, BoxesAndTheDatePicker) {
    load();
    // The stored profile has Female ticked, so this shows that the two boxes exclude each other.
    page_.onGenderStateChanged(GenderBox::Male, true);
    EXPECT_TRUE(pageView_.shown.male);
    EXPECT_FALSE(pageView_.shown.female);
    // Turning a box off does not turn the other one on; leaving both empty is allowed.
    page_.onGenderStateChanged(GenderBox::Male, false);
    EXPECT_FALSE(pageView_.shown.male);
    EXPECT_FALSE(pageView_.shown.female);

    // Married is at index 3. Ticking it must also clear the stored choice at index 4, so one box
    // remains.
    page_.onRelationshipStateChanged(RelationshipBox::Married, true);
    EXPECT_EQ(pageView_.shown.relationship,
              (std::array<bool, 6>{false, false, false, true, false, false}));
    page_.onRelationshipStateChanged(RelationshipBox::Married, false);
    EXPECT_EQ(pageView_.shown.relationship, (std::array<bool, 6>{}));

    page_.onDateOfBirthButton();
    EXPECT_TRUE(pageView_.shown.datePickerVisible);
    // Picking a date closes the picker and fills both the date and the text field.
    page_.onDateOfBirthSelected(QDate(1975, 4, 30));
    EXPECT_FALSE(pageView_.shown.datePickerVisible);
    EXPECT_EQ(pageView_.shown.pickerDate, QDate(1975, 4, 30));
    EXPECT_EQ(pageView_.shown.dateOfBirth,
              ui::VXDate::stringWithDateStyle(QDateTime(QDate(1975, 4, 30), QTime(12, 0)),
                                              ui::VXDate::DateStyle::Medium));

    page_.scrollToTopOfProfile();
    EXPECT_EQ(pageView_.scrolled, 1);
}

TEST_F(ProfilePageTest, ADateFieldThatNamesNoDateOfBirthShowsTheStoredOneAgain) {
    load();
    // Within this test the name means the text of the stored date and hides the fixture's function
    // of the same name.
    const QString stored = shownDate({1988, 11, 9});
    // Covers a short year written out and in the page's style, the last day before 1900, and a
    // word that is no date at all.
    for (const QString& typed : {QString("Jun 15, 203"), shownDate({203, 6, 15}),
                                 shownDate({1899, 12, 31}), QString("tomorrow")}) {
        // Names the typed text in any failure message, since the loop repeats the same checks.
        SCOPED_TRACE(typed.toStdString());
        page_.form().dateOfBirth = typed;
        page_.onDateOfBirthEdited();
        EXPECT_EQ(pageView_.shown.dateOfBirth, stored);
        EXPECT_EQ(pageView_.shown.pickerDate, QDate(1988, 11, 9));
    }
    // A date of birth typed is taken, and written in the page's style.
    page_.form().dateOfBirth = "  " + shownDate({1900, 1, 1}) + " ";
    // The spaces around the text are ignored. 1 January 1900 is accepted while the day before was
    // refused above, which fixes the lower limit exactly.
    page_.onDateOfBirthEdited();
    EXPECT_EQ(pageView_.shown.dateOfBirth, shownDate({1900, 1, 1}));
    EXPECT_EQ(pageView_.shown.pickerDate, QDate(1900, 1, 1));
    // An emptied field stays empty (and keeps the stored date when saved).
    page_.form().dateOfBirth.clear();
    // An empty field is not treated as a wrong date, so the stored date is not put back into it.
    page_.onDateOfBirthEdited();
    EXPECT_EQ(page_.form().dateOfBirth, "");
}

} // namespace
