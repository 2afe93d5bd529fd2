/*
 * Checks how stored attributes come out as typed values and texts, and how a profile holds its
 * contact. Most cases store entries with storeExt, build a profile on the contact me and compare
 * its accessors. They pass false for requestProfile, so that building the profile asks for
 * nothing; the case about requests and observers uses the default where it counts them. The
 * captions and code names are static and are tested without the fixture.
 */
#include "ui/quorvane/profile/ExtendedProfile.h"
#include "ui/quorvane/profile/tests/ProfileFixture.h"

#include <gtest/gtest.h>

#include <QDate>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace
// beside QString and not in the unnamed one below. It makes failed comparisons print readable
// text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using profile::ExtendedProfile;
using profiletest::MapEntry;
using profiletest::ProfileFixture;

class ExtendedProfileTest : public ProfileFixture {};

TEST_F(ExtendedProfileTest, ReadsTypedValuesFromTheContactsSubProfile) {
    // "name2" is left out on purpose of the check for an absent middle name below.
    storeExt({{"name1", "Zoë"},
              {"name3", "Lind"},
              {"dob_d", "9"},
              {"dob_m", "11"},
              {"dob_y", "1988"},
              {"dob_flags", "3"},
              {"utc_offset", "-330"},
              {"optout", "1"},
              {"sex", "2"},
              {"relstatus", "5"},
              {"after", "10"},
              {"about", "Hiker"},
              {"lang", "3"},
              {"home", "Tartu"}});
    const ExtendedProfile profile(me, false);

    EXPECT_EQ(profile.firstName(), QString::fromUtf8("Zoë"));
    EXPECT_EQ(profile.middleName(), QString());
    EXPECT_EQ(profile.surname(), QString("Lind"));
    EXPECT_EQ(profile.dateOfBirth(), QDate(1988, 11, 9));
    // The stored flags 3 are 0x1 | 0x2, so both hide bits are set.
    EXPECT_TRUE(profile.hideAge());
    EXPECT_TRUE(profile.hideDateOfBirth());
    EXPECT_EQ(profile.utcOffset(), QString("-330"));
    // "optout" holds 1, which means not shown.
    EXPECT_FALSE(profile.showProfileInSearchResults());
    EXPECT_EQ(profile.gender(), QString("Female"));
    EXPECT_EQ(profile.relationshipStatusString(), QString("It's Complicated"));
    // The stored 10 is 0x2 + 0x8: dating and networking are set, while the friendship bit 0x1 is
    // clear.
    EXPECT_TRUE(profile.lookingForDating());
    EXPECT_TRUE(profile.lookingForNetworking());
    EXPECT_FALSE(profile.lookingForFriendship());
    EXPECT_EQ(profile.lookingForString(), QString("Dating, Networking"));
    EXPECT_EQ(profile.aboutMe(), QString("Hiker"));
    EXPECT_EQ(profile.language(), 3);
    EXPECT_EQ(profile.languageString(), QString("Deutsch"));
    EXPECT_EQ(profile.hometown(), QString("Tartu"));
}

TEST_F(ExtendedProfileTest, AbsentAndOddValues) {
    // The explicit length 11 is 4 + 1 + 6. Without it the string would be built from a C string
    // and end at "Riga", and the zero byte would go untested.
    storeExt({{"dob_d", "9"},
              {"dob_m", "11"},
              {"relstatus", "-1"},
              {"sex", "7"},
              {"lang", " 12 languages"},
              {"about", std::string("bad \xff\xfe text")},
              {"home", std::string("Riga\0Latvia", 11)}});
    const ExtendedProfile profile(me, false);

    // Day and month without a year make no date.
    EXPECT_EQ(profile.dateOfBirth(), std::nullopt);
    // The missing date is passed on as an empty text instead of a formatted one.
    EXPECT_EQ(profile.dateOfBirthWithStyle(ui::VXDate::DateStyle::Medium), QString());
    // The stored -1 is raised to 0, which then has no name of its own.
    EXPECT_EQ(profile.relationshipStatus(), 0);
    EXPECT_EQ(profile.relationshipStatusString(), QString("Unspecified"));
    // 7 is a code without a name.
    EXPECT_EQ(profile.gender(), QString("Unspecified"));
    // The leading blank is skipped and reading stops after the digits.
    EXPECT_EQ(profile.intAttribute("lang"), 12);
    // Bytes that are not UTF-8 give no text; a text ends at its first zero byte.
    EXPECT_EQ(profile.stringAttribute("about"), std::nullopt);
    // The same bad bytes through a named accessor: no text becomes an empty one.
    EXPECT_EQ(profile.aboutMe(), QString());
    EXPECT_EQ(profile.hometown(), QString("Riga"));
    // The raw reading keeps all 11 bytes, including what follows the zero byte.
    EXPECT_EQ(profile.rawAttribute("home"), std::string("Riga\0Latvia", 11));
    // A missing attribute.
    EXPECT_EQ(profile.stringAttribute("name2"), QString(""));
    EXPECT_EQ(profile.intAttribute("after"), 0);
    // The two lines belong together: a missing opt-out is not stored, reads as 0 and so leaves the
    // profile shown.
    EXPECT_FALSE(profile.hasAttribute("optout"));
    EXPECT_TRUE(profile.showProfileInSearchResults());
    EXPECT_EQ(profile.lookingForString(), QString());

    // Without a contact everything is absent.
    const ExtendedProfile nobody;
    EXPECT_EQ(nobody.rawAttribute("sex"), std::string());
    EXPECT_EQ(nobody.intAttribute("sex"), 0);
    EXPECT_EQ(nobody.stringAttribute("name1"), QString(""));
}

TEST_F(ExtendedProfileTest, LookingForNamesComeInTheirDisplayOrder) {
    // 15 is 1 + 2 + 4 + 8 and sets all four interests; 5 is 1 + 4, friendship and relationship.
    // The expected texts follow the display order, not the bit order.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"15", "Dating, Friendship, Networking, Relationship"},
        {"5", "Friendship, Relationship"},
        {"4", "Relationship"},
        {"0", ""},
    };
    for (const auto& c : cases) {
        storeExt({{"after", c.stored}});
        const ExtendedProfile profile(me, false);
        // Adds the stored number to a failure message, since the loop runs one check for several
        // cases.
        EXPECT_EQ(profile.lookingForString(), QString(c.shown)) << c.stored;
    }
}

TEST_F(ExtendedProfileTest, ListsReadInTheMapsKeyOrder) {
    DataMap sites;
    // Twelve items are needed to reach two-digit keys: "10" and "11" sort as text between "1" and
    // "2", which ten items would not show.
    for (int i = 0; i < 12; ++i) {
        sites.Set(std::to_string(i), "site" + std::to_string(i));
    }
    // The tags are stored but empty, which has to give no items and not one empty item.
    storeExt({{"urls", sites.Serialise()}, {"tags", ""}});
    const ExtendedProfile profile(me, false);

    EXPECT_EQ(profile.websiteArray(),
              QStringList({"site0", "site1", "site10", "site11", "site2", "site3", "site4", "site5",
                           "site6", "site7", "site8", "site9"}));
    EXPECT_TRUE(profile.websites().startsWith("site0, site1, site10, site11, site2"));
    EXPECT_EQ(profile.tagArray(), QStringList());
    EXPECT_EQ(profile.tags(), QString());
    // Two entries placed one after the other are read as one serialised map with two values.
    EXPECT_EQ(ExtendedProfile::dataMapToCommaSeparatedString(MapEntry("0", "red") +
                                                             MapEntry("1", "green")),
              QString("red, green"));
}

TEST_F(ExtendedProfileTest, AsksForTheProfileOncePerContactAndObservesIt) {
    Q::Contact* const other = makeContact(2002);
    {
        // requestProfile is left at its default, true, so building the profile sends the first
        // request.
        ExtendedProfile profile(me);
        EXPECT_EQ(requests, std::vector<std::uint64_t>{2001});
        EXPECT_EQ(me->observers().size(), 1U);

        // Setting the contact already held returns early: no second request, even though
        // requestProfile is true here too.
        profile.setContact(me);
        EXPECT_EQ(requests.size(), 1U);
        // The change moves the observer from one contact to the other, while false keeps the
        // request count at 1.
        profile.setContact(other, false);
        EXPECT_EQ(requests.size(), 1U);
        EXPECT_TRUE(me->observers().empty());
        EXPECT_EQ(other->observers().size(), 1U);
        // Going back to the first contact asks again: the request goes with each change of
        // contact, and earlier ones are not remembered.
        profile.setContact(me);
        EXPECT_EQ(requests, (std::vector<std::uint64_t>{2001, 2001}));

        // A change of the contact is read afresh.
        storeExt({{"name1", "Ada"}});
        // The profile's handler for this does nothing; the new name appears because firstName
        // reads the contact's data when called.
        me->notifyChanged();
        EXPECT_EQ(profile.firstName(), QString("Ada"));
    }
    // The profile gave up the contact when it went.
    EXPECT_TRUE(me->observers().empty());
    EXPECT_TRUE(other->observers().empty());
}

TEST(ExtendedProfileTexts, CaptionsAndNames) {
    EXPECT_EQ(ExtendedProfile::localizedCaptionForAttribute("name1"), QString("First Name"));
    EXPECT_EQ(ExtendedProfile::localizedCaptionForAttribute("name2"), QString("Middle Name"));
    EXPECT_EQ(ExtendedProfile::localizedCaptionForAttribute("name3"), QString("Last Name"));
    // The attribute has a caption function, but this lookup covers the three name keys.
    EXPECT_EQ(ExtendedProfile::localizedCaptionForAttribute("about"), QString());
    EXPECT_EQ(ExtendedProfile::localizedCaptionForShowInSearchResults(), QString("Include Me"));
    EXPECT_EQ(ExtendedProfile::localizedGender(1), QString("Male"));
    EXPECT_EQ(ExtendedProfile::localizedRelationship(6), QString("In Open Relationship"));
    // 0 is what an absent status reads as, so this is the text for a profile that states none.
    EXPECT_EQ(ExtendedProfile::localizedRelationship(0), QString("Unspecified"));
    EXPECT_EQ(ExtendedProfile::nameForLanguage(39), QString("Eesti"));
    // The table has gaps: 2 is missing although 3 and 39 have names.
    EXPECT_EQ(ExtendedProfile::nameForLanguage(2), std::nullopt);
    EXPECT_EQ(ExtendedProfile::nameForLanguage(-1), std::nullopt);
}

} // namespace
