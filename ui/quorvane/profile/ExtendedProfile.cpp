/*
 * Turns the attributes stored under "ext" in a contact's user data into numbers, dates, lists and
 * display texts. Reads start at storedAttribute, which looks up one key; rawAttribute turns a
 * missing value into empty bytes, and stringAttribute and intAttribute convert those bytes for the
 * named accessors. The list attributes go from the raw bytes through dataMapToArray instead. The
 * constructor, the destructor and callers change the held contact through setContact, which keeps
 * the reference and the observer registration paired. The static functions need no contact and map
 * codes and keys to localized texts.
 */
#include "ui/quorvane/profile/ExtendedProfile.h"

#include "core/api/ApiContacts.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "ui/common/AtoiValue.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/QuorvaneLanguage.h"

#include <QStringDecoder>
#include <QTime>

#include <cstdint>

namespace profile {

namespace {

constexpr std::string_view kSubProfile = "ext";

// The text up to its first zero byte, as a C string ends.
std::string_view untilZero(std::string_view bytes) {
    // With "Riga", a zero byte and "Latvia" the view covers the four bytes of "Riga". The result
    // points into the caller's bytes and must not outlive them.
    const std::size_t zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

std::optional<QString> decodeUtf8(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end count as an error; a stateful decoder would
    // hold it back for a next call that does not come here.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the work. With auto here,
    // hasError() would be asked before any byte was decoded.
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Callers pass the English wording as the key, so rewording a literal in this file also changes
// which text is looked up.
QString localized(const char* key) {
    return ui::LocalizedString(key);
}

} // namespace

// contact_ is already null from its member initialiser, so setContact finds nothing to release and
// a null contact returns at once.
ExtendedProfile::ExtendedProfile(Q::Contact* contact, bool requestProfile) {
    setContact(contact, requestProfile);
}

// Going to no contact leaves the observer list and gives back the reference; without this the
// contact would keep a pointer to a destroyed observer.
ExtendedProfile::~ExtendedProfile() {
    setContact(nullptr, false);
}

void ExtendedProfile::setContact(Q::Contact* contact, bool requestProfile) {
    // The same contact returns before the request, so calling again with requestProfile set does
    // not refresh a contact that is already held.
    if (contact == contact_) {
        return;
    }
    if (contact_ != nullptr) {
        // Unregister while the reference is still held: the release may be the last one, after
        // which the contact must not be touched.
        contact_->removeObserver(this);
        api::VX_ReleaseContact(contact_);
    }
    // The result of the retain is what is held, tested and released later. A null here leaves the
    // profile in the same state as a default-constructed one.
    contact_ = api::VX_RetainContact(contact);
    if (contact_ == nullptr) {
        return;
    }
    contact_->addObserver(this);
    // The call's result is dropped, so a failed request goes unreported and the accessors go on
    // reading what the contact already has.
    if (requestProfile) {
        (void)api::call<api::commands::RequestProfile>(contact_->service(),
                                                       static_cast<std::uint64_t>(contact_->id));
    }
}

void ExtendedProfile::contactableDidChange(Q::Contactable* /*contactable*/) {}

// Keeps "absent" apart from "stored but empty", which hasAttribute depends on. A missing contact,
// key, user data or map all count as absent.
std::optional<std::string> ExtendedProfile::storedAttribute(const char* key) const {
    if (contact_ == nullptr || key == nullptr) {
        return std::nullopt;
    }
    const DataMapHandle* const userData = contact_->userData();
    if (userData == nullptr || userData->map == nullptr) {
        return std::nullopt;
    }
    // The key is looked up as a path below the sub-profile: "name1" becomes "ext.name1".
    std::string path(kSubProfile);
    path.push_back('.');
    path.append(key);
    return userData->map->GetPathValue(path);
}

// Fetches the sub-profile as one value under "ext" rather than key by key. MyExtendedProfile::save
// parses these bytes as the base for its changes, so attributes unknown to this class are carried
// along.
std::string ExtendedProfile::storedSubProfile() const {
    if (contact_ == nullptr || contact_->userData() == nullptr ||
        contact_->userData()->map == nullptr) {
        return {};
    }
    const std::string* const stored = contact_->userData()->map->Find(kSubProfile);
    return stored != nullptr ? *stored : std::string();
}

// Absent and empty look the same from here on; use hasAttribute where the difference matters.
std::string ExtendedProfile::rawAttribute(const char* key) const {
    return storedAttribute(key).value_or(std::string());
}

bool ExtendedProfile::hasAttribute(const char* key) const {
    return storedAttribute(key).has_value();
}

std::optional<QString> ExtendedProfile::stringAttribute(const char* key) const {
    // The cut comes before the decoding, so bytes after the first zero cannot make the text
    // invalid. The view points into a temporary string that lives until the end of this statement;
    // keeping the view in a variable would leave it dangling.
    return decodeUtf8(untilZero(rawAttribute(key)));
}

int ExtendedProfile::intAttribute(const char* key) const {
    // Leading blanks and trailing text are tolerated: " 12 languages" gives 12. A stored "0" and a
    // missing attribute both give 0, so codes where 0 has its own meaning need hasAttribute as
    // well.
    return ui::atoiSaturating(untilZero(rawAttribute(key)));
}

std::optional<QString>
ExtendedProfile::stringValueForAttributeWithString(const QString& key) const {
    // The temporary UTF-8 array lives until the call returns, which is long enough because the key
    // is copied into the lookup path.
    return stringAttribute(key.toUtf8().constData());
}

QStringList ExtendedProfile::dataMapToArray(std::string_view bytes) {
    QStringList items;
    if (bytes.empty()) {
        return items;
    }
    // The parse result is not checked: the list is made from whatever entries the map holds
    // afterwards.
    DataMap list;
    (void)list.Parse(bytes);
    for (const auto& [key, value] : list.entries()) {
        // Bytes that are not UTF-8 become replacement characters here, whereas stringAttribute
        // rejects the whole text.
        items.push_back(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
    return items;
}

QString ExtendedProfile::dataMapToCommaSeparatedString(std::string_view bytes) {
    // A comma inside a value is kept as it is, so dataMapToArray is the one to use where the
    // limits of each value matter.
    return dataMapToArray(bytes).join(QStringLiteral(", "));
}

QString ExtendedProfile::text(const char* key) const {
    return stringAttribute(key).value_or(QString());
}

QString ExtendedProfile::firstName() const {
    return text(kFirstNameKey);
}

QString ExtendedProfile::middleName() const {
    return text(kMiddleNameKey);
}

QString ExtendedProfile::surname() const {
    return text(kSurnameKey);
}

std::optional<QDate> ExtendedProfile::dateOfBirth() const {
    const int year = intAttribute(kBirthYearKey);
    const int month = intAttribute(kBirthMonthKey);
    const int day = intAttribute(kBirthDayKey);
    // 0 is what intAttribute gives for a missing part, so one missing part is enough to have no
    // date.
    if (year == 0 || month == 0 || day == 0) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    // Catches parts that are present but do not fit together, such as 31 February.
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString ExtendedProfile::dateOfBirthWithStyle(ui::VXDate::DateStyle style) const {
    const std::optional<QDate> date = dateOfBirth();
    if (!date) {
        return {};
    }
    // Midday, so that no zone moves the date to a neighbouring day.
    return ui::VXDate::stringWithDateStyle(QDateTime(*date, QTime(12, 0)), style);
}

int ExtendedProfile::dateOfBirthFlags() const {
    return intAttribute(kBirthFlagsKey);
}

bool ExtendedProfile::hideAge() const {
    // The flags hold both choices in one number: 3 is 0x1 | 0x2 and hides age and date. An absent
    // attribute reads as 0 and hides neither.
    return (dateOfBirthFlags() & kHideAge) != 0;
}

bool ExtendedProfile::hideDateOfBirth() const {
    return (dateOfBirthFlags() & kHideDateOfBirth) != 0;
}

QString ExtendedProfile::utcOffset() const {
    return text(kUtcOffsetKey);
}

bool ExtendedProfile::showProfileInSearchResults() const {
    // The stored sense is reversed: "1" means opted out, so the result is false.
    // MyExtendedProfile::save writes the same reversed values.
    return intAttribute(kOptOutKey) == 0;
}

int ExtendedProfile::genderValue() const {
    return intAttribute(kGenderKey);
}

QString ExtendedProfile::gender() const {
    return localizedGender(genderValue());
}

int ExtendedProfile::relationshipStatus() const {
    const int status = intAttribute(kRelationshipKey);
    // Negative codes alone are changed. A code above 6 is returned as stored, and
    // localizedRelationship then gives "Unspecified" for it.
    return status < 0 ? 0 : status;
}

QString ExtendedProfile::relationshipStatusString() const {
    return localizedRelationship(relationshipStatus());
}

int ExtendedProfile::lookingFor() const {
    return intAttribute(kLookingForKey);
}

bool ExtendedProfile::lookingForFriendship() const {
    return (lookingFor() & kLookingForFriendship) != 0;
}

bool ExtendedProfile::lookingForDating() const {
    return (lookingFor() & kLookingForDating) != 0;
}

bool ExtendedProfile::lookingForRelationship() const {
    return (lookingFor() & kLookingForRelationship) != 0;
}

bool ExtendedProfile::lookingForNetworking() const {
    return (lookingFor() & kLookingForNetworking) != 0;
}

// The order of the tests below sets the display order, which differs from the order of the bits. A
// stored 10 is 0x2 | 0x8 and gives "Dating, Networking"; bits outside the four masks are ignored.
QString ExtendedProfile::lookingForString() const {
    const int bits = lookingFor();
    QStringList names;
    if ((bits & kLookingForDating) != 0) {
        names.push_back(localizedCaptionForDating());
    }
    if ((bits & kLookingForFriendship) != 0) {
        names.push_back(localizedCaptionForFriendship());
    }
    if ((bits & kLookingForNetworking) != 0) {
        names.push_back(localizedCaptionForNetworking());
    }
    if ((bits & kLookingForRelationship) != 0) {
        // Shares its key with localizedCaptionForRelationship, so both show the same wording.
        names.push_back(localized("Relationship"));
    }
    return names.join(QStringLiteral(", "));
}

QString ExtendedProfile::aboutMe() const {
    return text(kAboutKey);
}

QString ExtendedProfile::websites() const {
    // Takes the raw bytes because the value is a serialised map: the text route would cut it at
    // its first zero byte.
    return dataMapToCommaSeparatedString(rawAttribute(kWebsitesKey));
}

QStringList ExtendedProfile::websiteArray() const {
    // Gives the same values as websites(), but kept apart.
    return dataMapToArray(rawAttribute(kWebsitesKey));
}

QString ExtendedProfile::tags() const {
    return dataMapToCommaSeparatedString(rawAttribute(kTagsKey));
}

QStringList ExtendedProfile::tagArray() const {
    return dataMapToArray(rawAttribute(kTagsKey));
}

int ExtendedProfile::language() const {
    return intAttribute(kLanguageKey);
}

QString ExtendedProfile::languageString() const {
    return nameForLanguage(language()).value_or(QString());
}

QString ExtendedProfile::hometown() const {
    return text(kHometownKey);
}

QString ExtendedProfile::localizedRelationship(int status) {
    // These numbers are the codes stored in profiles. Renumbering a case would give existing
    // profiles a different status text.
    switch (status) {
    case 1:
        return localized("Single");
    case 2:
        return localized("In Relationship");
    case 3:
        return localized("Engaged");
    case 4:
        return localized("Married");
    case 5:
        return localized("It's Complicated");
    case 6:
        return localized("In Open Relationship");
    default:
        return localized("Unspecified");
    }
}

QString ExtendedProfile::localizedGender(int gender) {
    switch (gender) {
    case 1:
        return localized("Male");
    case 2:
        return localized("Female");
    // Also covers 0, which is what a profile without the attribute reads as.
    default:
        return localized("Unspecified");
    }
}

std::optional<QString> ExtendedProfile::nameForLanguage(int language) {
    const QMap<QString, QString>& names = ui::QuorvaneLanguage::languages();
    // The table is keyed by the id in decimal text, so 39 is looked up as "39".
    const auto found = names.constFind(QString::number(language));
    if (found == names.cend()) {
        return std::nullopt;
    }
    // Copies the name out, so the caller does not depend on the table.
    return *found;
}

// Handles the three name keys; other keys, "about" among them, give an empty text even if they
// have a caption function of their own.
QString ExtendedProfile::localizedCaptionForAttribute(const QString& key) {
    if (key == QLatin1String(kFirstNameKey)) {
        return localizedCaptionForFirstName();
    }
    if (key == QLatin1String(kMiddleNameKey)) {
        return localizedCaptionForMiddleName();
    }
    if (key == QLatin1String(kSurnameKey)) {
        return localizedCaptionForSurname();
    }
    return {};
}

QString ExtendedProfile::localizedCaptionForFirstName() {
    return localized("First Name");
}

QString ExtendedProfile::localizedCaptionForMiddleName() {
    return localized("Middle Name");
}

QString ExtendedProfile::localizedCaptionForSurname() {
    return localized("Last Name");
}

QString ExtendedProfile::localizedCaptionForDateOfBirth() {
    return localized("Date of Birth");
}

QString ExtendedProfile::localizedCaptionForAge() {
    return localized("Age");
}

QString ExtendedProfile::localizedCaptionForHideAge() {
    return localized("Hide Age");
}

QString ExtendedProfile::localizedCaptionForHideDateOfBirth() {
    return localized("Hide Date of Birth");
}

QString ExtendedProfile::localizedCaptionForShowInSearchResults() {
    return localized("Include Me");
}

QString ExtendedProfile::localizedCaptionForGender() {
    return localized("Gender");
}

QString ExtendedProfile::localizedCaptionForLanguage() {
    return localized("Language");
}

QString ExtendedProfile::localizedCaptionForRelationship() {
    return localized("Relationship");
}

QString ExtendedProfile::localizedCaptionForLookingFor() {
    return localized("Looking For");
}

QString ExtendedProfile::localizedCaptionForAboutMe() {
    return localized("About Me");
}

QString ExtendedProfile::localizedCaptionForWebsites() {
    return localized("Websites");
}

QString ExtendedProfile::localizedCaptionForTags() {
    return localized("Tags");
}

QString ExtendedProfile::localizedCaptionForFriendship() {
    return localized("Friendship");
}

QString ExtendedProfile::localizedCaptionForNetworking() {
    return localized("Networking");
}

QString ExtendedProfile::localizedCaptionForDating() {
    return localized("Dating");
}

} // namespace profile
