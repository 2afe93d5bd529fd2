#pragma once

#include "core/api/ContactableObserver.h"
#include "ui/common/VXDate.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace Q {
class Contact;
} // namespace Q

namespace profile {

// The keys of the sub-profile "ext", in the order in which the own profile is saved.
inline constexpr const char* kFirstNameKey = "name1";
inline constexpr const char* kMiddleNameKey = "name2";
inline constexpr const char* kSurnameKey = "name3";
inline constexpr const char* kBirthDayKey = "dob_d";
inline constexpr const char* kBirthMonthKey = "dob_m";
inline constexpr const char* kBirthYearKey = "dob_y";
inline constexpr const char* kBirthFlagsKey = "dob_flags";
inline constexpr const char* kUtcOffsetKey = "utc_offset";
inline constexpr const char* kOptOutKey = "optout";
inline constexpr const char* kGenderKey = "sex";
inline constexpr const char* kRelationshipKey = "relstatus";
inline constexpr const char* kLookingForKey = "after";
inline constexpr const char* kAboutKey = "about";
inline constexpr const char* kWebsitesKey = "urls";
inline constexpr const char* kTagsKey = "tags";
inline constexpr const char* kLanguageKey = "lang";
inline constexpr const char* kHometownKey = "home";

// Bits of "dob_flags".
inline constexpr int kHideAge = 0x1;
inline constexpr int kHideDateOfBirth = 0x2;

// Bits of "after", what the user is looking for.
inline constexpr int kLookingForFriendship = 0x1;
inline constexpr int kLookingForDating = 0x2;
inline constexpr int kLookingForRelationship = 0x4;
inline constexpr int kLookingForNetworking = 0x8;

// One user's extended profile: the attributes of the sub-profile "ext" in the contact's user
// data, read as typed values and display texts. Nothing is cached: every accessor reads the
// contact's current data. While it holds a contact the profile keeps one reference of it and
// is in its observer list. Main thread only.
class ExtendedProfile : private Q::ContactableObserver {
public:
    // A profile without a contact: every attribute reads as absent.
    ExtendedProfile() = default;
    // The contact's profile, asking the server for it when requestProfile is set.
    explicit ExtendedProfile(Q::Contact* contact, bool requestProfile = true);
    ~ExtendedProfile() override;
    ExtendedProfile(const ExtendedProfile&) = delete;
    ExtendedProfile& operator=(const ExtendedProfile&) = delete;

    // Holds another contact (or none). Only a different contact changes anything; with
    // requestProfile a held contact's profile is asked for from the server, whose answer
    // updates the contact's user data.
    void setContact(Q::Contact* contact, bool requestProfile = true);
    [[nodiscard]] Q::Contact* pContact() const { return contact_; }

    // The attribute's bytes; empty when absent or without a contact or user data.
    [[nodiscard]] std::string rawAttribute(const char* key) const;
    // Whether the attribute is stored at all (an empty value counts as stored).
    [[nodiscard]] bool hasAttribute(const char* key) const;
    // The bytes up to the first zero byte as UTF-8: "" when absent, nothing when the bytes are
    // not UTF-8.
    [[nodiscard]] std::optional<QString> stringAttribute(const char* key) const;
    // The leading decimal integer of the text; 0 when absent or empty.
    [[nodiscard]] int intAttribute(const char* key) const;
    [[nodiscard]] std::optional<QString>
    stringValueForAttributeWithString(const QString& key) const;

    // The values of a serialised DataMap in its key order (keys compare as text: "10" comes
    // before "2"); nothing for no bytes.
    [[nodiscard]] static QStringList dataMapToArray(std::string_view bytes);
    // Those values joined with ", ".
    [[nodiscard]] static QString dataMapToCommaSeparatedString(std::string_view bytes);

    // Texts read as empty when absent or not UTF-8.
    [[nodiscard]] QString firstName() const;
    [[nodiscard]] QString middleName() const;
    [[nodiscard]] QString surname() const;
    // Only when day, month and year are all given and make a date.
    [[nodiscard]] std::optional<QDate> dateOfBirth() const;
    // Empty without a date of birth.
    [[nodiscard]] QString dateOfBirthWithStyle(ui::VXDate::DateStyle style) const;
    [[nodiscard]] int dateOfBirthFlags() const;
    [[nodiscard]] bool hideAge() const;
    [[nodiscard]] bool hideDateOfBirth() const;
    [[nodiscard]] QString utcOffset() const;
    // True unless "optout" holds a non-zero number.
    [[nodiscard]] bool showProfileInSearchResults() const;
    [[nodiscard]] int genderValue() const;
    [[nodiscard]] QString gender() const;
    // 1 to 6; a negative value reads as 0.
    [[nodiscard]] int relationshipStatus() const;
    [[nodiscard]] QString relationshipStatusString() const;
    [[nodiscard]] int lookingFor() const;
    [[nodiscard]] bool lookingForFriendship() const;
    [[nodiscard]] bool lookingForDating() const;
    [[nodiscard]] bool lookingForRelationship() const;
    [[nodiscard]] bool lookingForNetworking() const;
    // The set interests in the order Dating, Friendship, Networking, Relationship, joined by
    // ", "; empty when none is set.
    [[nodiscard]] QString lookingForString() const;
    [[nodiscard]] QString aboutMe() const;
    [[nodiscard]] QString websites() const;
    [[nodiscard]] QStringList websiteArray() const;
    [[nodiscard]] QString tags() const;
    [[nodiscard]] QStringList tagArray() const;
    [[nodiscard]] int language() const;
    // Empty for a language that the table does not have.
    [[nodiscard]] QString languageString() const;
    [[nodiscard]] QString hometown() const;

    // Display texts: "Unspecified" for codes without a name.
    [[nodiscard]] static QString localizedRelationship(int status);
    [[nodiscard]] static QString localizedGender(int gender);
    // The language's own name; nothing for an id that the table does not have.
    [[nodiscard]] static std::optional<QString> nameForLanguage(int language);

    // The captions that profile editors show.
    [[nodiscard]] static QString localizedCaptionForAttribute(const QString& key);
    [[nodiscard]] static QString localizedCaptionForFirstName();
    [[nodiscard]] static QString localizedCaptionForMiddleName();
    [[nodiscard]] static QString localizedCaptionForSurname();
    [[nodiscard]] static QString localizedCaptionForDateOfBirth();
    [[nodiscard]] static QString localizedCaptionForAge();
    [[nodiscard]] static QString localizedCaptionForHideAge();
    [[nodiscard]] static QString localizedCaptionForHideDateOfBirth();
    [[nodiscard]] static QString localizedCaptionForShowInSearchResults();
    [[nodiscard]] static QString localizedCaptionForGender();
    [[nodiscard]] static QString localizedCaptionForLanguage();
    [[nodiscard]] static QString localizedCaptionForRelationship();
    [[nodiscard]] static QString localizedCaptionForLookingFor();
    [[nodiscard]] static QString localizedCaptionForAboutMe();
    [[nodiscard]] static QString localizedCaptionForWebsites();
    [[nodiscard]] static QString localizedCaptionForTags();
    [[nodiscard]] static QString localizedCaptionForFriendship();
    [[nodiscard]] static QString localizedCaptionForNetworking();
    [[nodiscard]] static QString localizedCaptionForDating();

protected:
    // The attribute's bytes as stored; nothing when absent.
    [[nodiscard]] std::optional<std::string> storedAttribute(const char* key) const;
    // The whole stored sub-profile in its binary form; empty when there is none.
    [[nodiscard]] std::string storedSubProfile() const;

private:
    // Q::ContactableObserver: the accessors read the contact's data afresh, so a change needs
    // nothing here.
    void contactableDidChange(Q::Contactable* contactable) override;

    [[nodiscard]] QString text(const char* key) const;

    Q::Contact* contact_ = nullptr;
};

} // namespace profile
