/*
 * Checks how a profile object reads the stored sub-profile "ext", holds edits back until save and
 * then writes them. Most tests put bytes or entries into the data store through the fixture, act
 * on a MyExtendedProfile and compare the stored bytes, the sent updates or the recorded requests.
 * Expected bytes are built from key-ordered maps, so a comparison covers the order of entries and
 * the untouched ones as well as the new values. Constructing a profile with false keeps it from
 * asking the server, which keeps the request counts exact.
 */
#include "ui/quorvane/profile/MyExtendedProfile.h"

#include "ui/common/QuorvaneLanguage.h"
#include "ui/quorvane/profile/ProfileLanguage.h"
#include "ui/quorvane/profile/tests/ProfileFixture.h"

#include "tests/support/core/StoreFixture.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <map>
#include <set>

namespace {

using profile::MyExtendedProfile;
using profiletest::MapEntry;
using profiletest::ProfileFixture;
using qvtest::EventRecorder;

// Entries by key; every key here is lower case, so this order is the binary form's order.
using Entries = std::map<std::string, std::string>;

// Joins one encoded entry per pair in key order. An empty map gives an empty string, which is also
// what storedExt() returns when "ext" is missing.
std::string bytesOf(const Entries& entries) {
    std::string bytes;
    for (const auto& [key, value] : entries) {
        bytes += MapEntry(key, value);
    }
    return bytes;
}

// Lists are maps inside the map: each item is encoded under its index as text, and the joined
// result becomes the value of a single outer key.
const std::string kStoredSites = MapEntry("0", "a.example") + MapEntry("1", "b.example");
const std::string kStoredTags = MapEntry("0", "hiking");

// A whole stored profile, with a key that no editor knows.
const Entries kStored = {
    {"about", "Hiker"},     {"after", "5"},        {"dob_d", "9"},
    {"dob_flags", "1"},     {"dob_m", "11"},       {"dob_y", "1988"},
    {"home", "Tartu"},      {"lang", "39"},        {"name1", "Zo\xc3\xab"},
    {"name2", "K"},         {"name3", "Lind"},     {"optout", "1"},
    {"relstatus", "2"},     {"sex", "2"},          {"tags", kStoredTags},
    {"urls", kStoredSites}, {"utc_offset", "120"}, {"x-pronouns", "she/her"},
};

// Takes the base by value, so kStored stays the same for every case. Removals run after the new
// values, so a key given in both ends up removed.
Entries changed(Entries entries, const Entries& set, const std::set<std::string>& removed = {}) {
    for (const auto& [key, value] : set) {
        entries[key] = value;
    }
    for (const std::string& key : removed) {
        entries.erase(key);
    }
    return entries;
}

class MyExtendedProfileTest : public ProfileFixture {};

// Each case starts from the full stored profile or from empty bytes, applies its edit, saves and
// compares everything. With nothing stored, save still writes an empty "utc_offset", while a
// stored "120" is kept.
TEST_F(MyExtendedProfileTest, SaveWritesNewValuesAndKeepsEveryOtherStoredOneByteForByte) {
    const struct {
        const char* name;
        bool stored;
        std::function<void(MyExtendedProfile&)> edit;
        Entries expected;
    } cases[] = {
        {"nothing set, nothing stored", false, [](MyExtendedProfile&) {}, {{"utc_offset", ""}}},
        {"nothing set", true, [](MyExtendedProfile&) {}, kStored},
        {"one value set", true, [](MyExtendedProfile& p) { p.setGender(1); },
         changed(kStored, {{"sex", "1"}})},
        {"first run: gender, home town and language", true,
         [](MyExtendedProfile& p) {
             p.setGender(1);
             // The stored text must be UTF-8: "ä" passes through QString and comes back as the two
             // bytes C3 A4.
             p.setHometown(QString::fromUtf8("Pärnu"));
             p.setLanguage(1);
         },
         changed(kStored, {{"sex", "1"}, {"home", "P\xc3\xa4rnu"}, {"lang", "1"}})},
        {"first run on a new account",
         false,
         [](MyExtendedProfile& p) {
             p.setGender(2);
             p.setHometown("Oslo");
             p.setLanguage(31);
         },
         {{"home", "Oslo"}, {"lang", "31"}, {"sex", "2"}, {"utc_offset", ""}}},
        {"emptied texts and lists go", true,
         [](MyExtendedProfile& p) {
             // An empty text or list removes its key instead of storing an empty value. The middle
             // name is not edited here, so "name2" stays.
             p.setFirstName("");
             p.setAboutMe("");
             p.setWebsites("");
             p.setTags("");
             p.setHometown("");
         },
         changed(kStored, {}, {"name1", "about", "urls", "tags", "home"})},
        {"no date of birth any more", true, [](MyExtendedProfile& p) { p.setDateOfBirth(QDate()); },
         changed(kStored, {}, {"dob_d", "dob_m", "dob_y"})},
        {"zeros are values too", true,
         [](MyExtendedProfile& p) {
             // Zero is stored as "0" and must not be taken for "not set", unlike the empty texts
             // above, which remove their keys.
             p.setRelationshipStatus(0);
             p.setLookingFor(0);
             p.setDateOfBirthFlags(0);
             // The stored flag is the inverse of the argument: showing the profile in results
             // writes "optout" as "0", hiding it writes "1".
             p.setShowProfileInSearchResults(true);
         },
         changed(kStored,
                 {{"relstatus", "0"}, {"after", "0"}, {"dob_flags", "0"}, {"optout", "0"}})},
        {"everything set",
         false,
         [](MyExtendedProfile& p) {
             p.setFirstName("Ada");
             p.setMiddleName("B");
             p.setSurname("Cole");
             // The date is split into three decimal entries without padding, so February is stored
             // as "2", not "02".
             p.setDateOfBirth(QDate(1990, 2, 28));
             p.setDateOfBirthFlags(2);
             p.setShowProfileInSearchResults(false);
             p.setRelationshipStatus(6);
             p.setGender(2);
             p.setAboutMe("About");
             p.setWebsites("x.example,y.example");
             p.setLookingFor(10);
             p.setTags("one");
             p.setLanguage(44);
             p.setHometown("Kyiv");
         },
         {{"about", "About"},
          {"after", "10"},
          {"dob_d", "28"},
          {"dob_flags", "2"},
          {"dob_m", "2"},
          {"dob_y", "1990"},
          {"home", "Kyiv"},
          {"lang", "44"},
          {"name1", "Ada"},
          {"name2", "B"},
          {"name3", "Cole"},
          {"optout", "1"},
          {"relstatus", "6"},
          {"sex", "2"},
          {"tags", MapEntry("0", "one")},
          {"urls", MapEntry("0", "x.example") + MapEntry("1", "y.example")},
          {"utc_offset", ""}}},
    };
    for (const auto& c : cases) {
        // Replaces whatever the previous case saved, so the cases don't depend on their order.
        // This comes before the profile is constructed and edited.
        storeExtBytes(c.stored ? bytesOf(kStored) : std::string());
        MyExtendedProfile profile(false);
        c.edit(profile);
        profile.save();
        // EXPECT lets the remaining cases run after a mismatch, and the name tells which one
        // failed.
        EXPECT_EQ(storedExt(), bytesOf(c.expected)) << c.name;
    }
}

TEST_F(MyExtendedProfileTest, SaveSendsTheSubProfileAndReadsBackTheStoredValuesOnly) {
    storeExtBytes(bytesOf(kStored));
    MyExtendedProfile profile(false);
    profile.setSurname("Moreau");
    // The readers show the stored profile until it is saved.
    EXPECT_EQ(profile.surname(), QString("Lind"));
    // The updated readers give the pending edit, and nullopt for a value that was not edited,
    // which keeps "not edited" apart from an edit to 0.
    EXPECT_EQ(profile.updatedSurname(), QString("Moreau"));
    EXPECT_EQ(profile.updatedGender(), std::nullopt);

    // Created after the edit, so the one recorded event must come from save().
    EventRecorder updated("my_profile/user_data/updated");
    profile.save();
    const std::string expected = bytesOf(changed(kStored, {{"name3", "Moreau"}}));
    // ASSERT rather than EXPECT, because the next check indexes the first update and must not run
    // on an empty vector.
    ASSERT_EQ(sentUpdates.size(), 1U);
    // The update carries the whole sub-profile as one entry, not just the changed surname.
    EXPECT_EQ(sentUpdates[0], MapEntry("user_data.ext", expected));
    EXPECT_EQ(updated.arguments.size(), 1U);
    EXPECT_EQ(profile.surname(), QString("Moreau"));
}

TEST_F(MyExtendedProfileTest, BindsToTheOwnContactAndAsksForItsProfile) {
    // Without an argument the constructor asks for the profile once, with the id 2001 that the
    // fixture gives the own contact.
    const MyExtendedProfile asking;
    EXPECT_EQ(asking.pContact(), me);
    EXPECT_EQ(requests, std::vector<std::uint64_t>{2001});
    const MyExtendedProfile quiet(false);
    EXPECT_EQ(requests.size(), 1U);

    // Before sign-in there is no own contact: nothing is read, nothing asked.
    storeExt({{"sex", "2"}});
    me = nullptr;
    MyExtendedProfile alone;
    EXPECT_EQ(alone.pContact(), nullptr);
    // The store holds "2" for this key, so 0 shows that the value is reached through the contact
    // and not read from the store directly.
    EXPECT_EQ(alone.genderValue(), 0);
    EXPECT_EQ(requests.size(), 1U);
}

// A stored language wins (24). A stored "0" counts as no choice, just like a missing key, and both
// give 3, the number for the preferred "de".
TEST_F(MyExtendedProfileTest, ProfileLanguageFallsBackToTheDevicesLanguage) {
    ui::QuorvaneLanguage::setPreferredLanguagesForTesting(QStringList{"de"});
    storeExt({{"lang", "24"}});
    EXPECT_EQ(profile::profileLanguage(), 24);
    storeExt({{"lang", "0"}});
    EXPECT_EQ(profile::profileLanguage(), 3);
    storeExt({});
    EXPECT_EQ(profile::profileLanguage(), 3);
    // Each answer came through a new profile, which asked the server.
    EXPECT_EQ(requests.size(), 3U);
    // The override outlives this test's objects, so it is cleared for the tests that follow. The
    // checks above are all EXPECTs, so a failed one still reaches this line.
    ui::QuorvaneLanguage::setPreferredLanguagesForTesting(std::nullopt);
}

// An empty piece keeps its number: between the two adjacent commas, item 2 is stored empty and
// "c.example" becomes 3. Trimming also takes off the tab and the newline.
TEST(MyExtendedProfileLists, EachPieceTrimmedUnderItsNumber) {
    EXPECT_EQ(MyExtendedProfile::encodedDataMapFromCommaSeparatedString(
                  " a.example , b.example,,\tc.example\n"),
              MapEntry("0", "a.example") + MapEntry("1", "b.example") + MapEntry("2", "") +
                  MapEntry("3", "c.example"));
    // Twelve items are stored in the map's order of their numbers as text.
    QStringList items;
    std::string expected;
    // Compared as text, "10" and "11" come right after "1" and before "2".
    for (const int i : {0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9}) {
        expected += MapEntry(std::to_string(i), "i" + std::to_string(i));
    }
    for (int i = 0; i < 12; ++i) {
        items.push_back("i" + QString::number(i));
    }
    EXPECT_EQ(MyExtendedProfile::encodedDataMapFromCommaSeparatedString(items.join(",")), expected);
}

// Fixes the current time so that the results don't depend on the day of the run. The boundary lies
// at 365 days, not at the calendar birthday: born on 2 March 2023, 365 days before 1 March 2024,
// gives 1, and born a day later gives 0.
TEST_F(MyExtendedProfileTest, AgeInWholeYearsOfWholeDays) {
    const QDateTime now(QDate(2024, 3, 1), QTime(10, 30), QTimeZone::utc());
    const auto born = [](const QDate& date) {
        return std::vector<std::pair<std::string, std::string>>{
            {"dob_d", std::to_string(date.day())},
            {"dob_m", std::to_string(date.month())},
            {"dob_y", std::to_string(date.year())}};
    };
    // One profile serves all the checks although the store changes after its construction, so
    // age() has to read the stored entries at each call.
    const MyExtendedProfile profile(false);

    storeExt(born(now.date().addDays(-365)));
    EXPECT_EQ(profile.age(now), 1);
    storeExt(born(now.date().addDays(-364)));
    EXPECT_EQ(profile.age(now), 0);
    storeExt(born(QDate(1988, 11, 9)));
    EXPECT_EQ(profile.age(now), 35);
    storeExt({{"dob_d", "9"}, {"dob_m", "11"}});
    // A date of birth without its year gives -1, which keeps an unknown age apart from the 0 of a
    // first year.
    EXPECT_EQ(profile.age(now), -1);
}

} // namespace
