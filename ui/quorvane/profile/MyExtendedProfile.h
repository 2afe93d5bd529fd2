#pragma once

#include "ui/quorvane/profile/ExtendedProfile.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

namespace profile {

// The signed-in user's own extended profile: reads the stored attributes like any profile and
// keeps the new values that an editor sets, until `save` publishes them as the sub-profile
// "ext". A value that no setter was given is saved as it is stored, byte for byte, so that an
// editor that sets only some values loses none of the others. Main thread only.
class MyExtendedProfile final : public ExtendedProfile {
public:
    // Bound to the user's own contact, whose profile is asked for from the server when
    // requestProfile is set; without an own contact every attribute reads as absent.
    explicit MyExtendedProfile(bool requestProfile = true);

    // Empty names, about text, web sites, tags or home town remove the attribute.
    void setFirstName(const QString& name) { firstName_ = name; }
    void setMiddleName(const QString& name) { middleName_ = name; }
    void setSurname(const QString& name) { surname_ = name; }
    // A null date removes the stored date of birth.
    void setDateOfBirth(const QDate& date) { dateOfBirth_ = date; }
    void setDateOfBirthFlags(int flags) { dateOfBirthFlags_ = flags; }
    void setShowProfileInSearchResults(bool show) { showInSearch_ = show; }
    void setRelationshipStatus(int status) { relationshipStatus_ = status; }
    void setGender(int gender) { gender_ = gender; }
    void setAboutMe(const QString& text) { aboutMe_ = text; }
    // Items separated by commas.
    void setWebsites(const QString& list) { websites_ = list; }
    void setLookingFor(int bits) { lookingFor_ = bits; }
    void setTags(const QString& list) { tags_ = list; }
    void setLanguage(int language) { language_ = language; }
    void setHometown(const QString& town) { hometown_ = town; }

    // The new values; nothing until the setter was called.
    [[nodiscard]] const std::optional<QString>& updatedFirstName() const { return firstName_; }
    [[nodiscard]] const std::optional<QString>& updatedMiddleName() const { return middleName_; }
    [[nodiscard]] const std::optional<QString>& updatedSurname() const { return surname_; }
    [[nodiscard]] const std::optional<QDate>& updatedDateOfBirth() const { return dateOfBirth_; }
    [[nodiscard]] const std::optional<int>& updatedDateOfBirthFlags() const {
        return dateOfBirthFlags_;
    }
    [[nodiscard]] const std::optional<bool>& updatedShowProfileInSearchResults() const {
        return showInSearch_;
    }
    [[nodiscard]] const std::optional<int>& updatedRelationshipStatus() const {
        return relationshipStatus_;
    }
    [[nodiscard]] const std::optional<int>& updatedGender() const { return gender_; }
    [[nodiscard]] const std::optional<QString>& updatedAboutMe() const { return aboutMe_; }
    [[nodiscard]] const std::optional<QString>& updatedWebsites() const { return websites_; }
    [[nodiscard]] const std::optional<int>& updatedLookingFor() const { return lookingFor_; }
    [[nodiscard]] const std::optional<QString>& updatedTags() const { return tags_; }
    [[nodiscard]] const std::optional<int>& updatedLanguage() const { return language_; }
    [[nodiscard]] const std::optional<QString>& updatedHometown() const { return hometown_; }

    // Publishes the sub-profile "ext": each attribute from its new value when one was set,
    // else as stored; the user's profile data keeps it and the server is sent it.
    void save();

    // The serialised DataMap of a comma-separated list: each piece, trimmed, under its number
    // ("0", "1", ...), empty pieces included.
    [[nodiscard]] static std::string encodedDataMapFromCommaSeparatedString(const QString& list);

    // Whole years since the stored date of birth (365-day years of whole days); -1 without one.
    [[nodiscard]] int age(const QDateTime& now = QDateTime::currentDateTime()) const;

private:
    std::optional<QString> firstName_;
    std::optional<QString> middleName_;
    std::optional<QString> surname_;
    std::optional<QDate> dateOfBirth_;
    std::optional<int> dateOfBirthFlags_;
    std::optional<bool> showInSearch_;
    std::optional<int> relationshipStatus_;
    std::optional<int> gender_;
    std::optional<QString> aboutMe_;
    std::optional<QString> websites_;
    std::optional<int> lookingFor_;
    std::optional<QString> tags_;
    std::optional<int> language_;
    std::optional<QString> hometown_;
};

} // namespace profile
