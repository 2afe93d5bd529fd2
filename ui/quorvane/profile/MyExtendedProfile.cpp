/*
 * Lets the user's own profile be edited and published. The setters fill optionals, and save lays
 * those that are set over the stored sub-profile and hands the merged map to the API. The
 * inherited accessors, and age with them, read the stored data and not the pending values. The
 * optionals are not cleared by save, so a second save on the same object applies them again.
 */
#include "ui/quorvane/profile/MyExtendedProfile.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"

#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <memory>

namespace profile {

namespace {

// Lets unique_ptr give the handle back through the API's own release function on every way out of
// save.
struct HandleRelease {
    void operator()(DataMapHandle* handle) const { DataMap_Release(handle); }
};

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Writes a text attribute that was given a new value: a non-empty one replaces, an empty one
// removes.
void putText(DataMap& map, const char* key, const std::optional<QString>& value) {
    if (!value) {
        return;
    }
    if (value->isEmpty()) {
        map.Remove(key);
    } else {
        map.Set(key, utf8(*value));
    }
}

// Has no way to remove a number: setting 0 stores "0".
void putInt(DataMap& map, const char* key, const std::optional<int>& value) {
    if (value) {
        map.Set(key, std::to_string(*value));
    }
}

void putList(DataMap& map, const char* key, const std::optional<QString>& value) {
    if (!value) {
        return;
    }
    // Must come before the encoding, since an empty text would split into one empty piece and be
    // stored as a list with one empty item.
    if (value->isEmpty()) {
        map.Remove(key);
    } else {
        map.Set(key, MyExtendedProfile::encodedDataMapFromCommaSeparatedString(*value));
    }
}

} // namespace

MyExtendedProfile::MyExtendedProfile(bool requestProfile) {
    ServiceHandle* const mine = api::VX_GetMyService();
    Q::Contact* const me = api::MyContactOf(mine);
    api::VX_ReleaseService(mine);
    if (me != nullptr) {
        setContact(me, requestProfile);
    }
}

void MyExtendedProfile::save() {
    // What is stored stays unless a new value was set: an editor that shows only some of the
    // attributes must not wipe the others.
    const std::unique_ptr<DataMapHandle, HandleRelease> handle(DataMap_Create());
    // Refers to the map inside the handle, so the edits below are what VX_UpdateMySubProfile
    // receives.
    DataMap& ext = *handle->map;
    (void)ext.Parse(storedSubProfile());

    putText(ext, kFirstNameKey, firstName_);
    putText(ext, kMiddleNameKey, middleName_);
    putText(ext, kSurnameKey, surname_);
    // The three parts are written or removed together, because dateOfBirth needs all of them. 9
    // November 1988 is stored as "9", "11" and "1988".
    if (dateOfBirth_) {
        if (dateOfBirth_->isValid()) {
            ext.Set(kBirthDayKey, std::to_string(dateOfBirth_->day()));
            ext.Set(kBirthMonthKey, std::to_string(dateOfBirth_->month()));
            ext.Set(kBirthYearKey, std::to_string(dateOfBirth_->year()));
        } else {
            ext.Remove(kBirthDayKey);
            ext.Remove(kBirthMonthKey);
            ext.Remove(kBirthYearKey);
        }
    }
    putInt(ext, kBirthFlagsKey, dateOfBirthFlags_);
    // Adds the key with an empty value when it is missing and leaves an existing offset alone;
    // this class has no setter for it.
    if (ext.Find(kUtcOffsetKey) == nullptr) {
        ext.Set(kUtcOffsetKey, "");
    }
    if (showInSearch_) {
        // Reversed on purpose of the key: showing the profile means not opting out, hence "0".
        ext.Set(kOptOutKey, *showInSearch_ ? "0" : "1");
    }
    putInt(ext, kGenderKey, gender_);
    putInt(ext, kRelationshipKey, relationshipStatus_);
    putInt(ext, kLookingForKey, lookingFor_);
    putText(ext, kAboutKey, aboutMe_);
    putList(ext, kWebsitesKey, websites_);
    putList(ext, kTagsKey, tags_);
    putInt(ext, kLanguageKey, language_);
    putText(ext, kHometownKey, hometown_);

    api::VX_UpdateMySubProfile("ext", handle.get());
}

// "red, green" becomes "0" = "red" and "1" = "green", and "red,,blue" keeps an empty "1". Reading
// back follows text order, so an item "10" comes before "2".
std::string MyExtendedProfile::encodedDataMapFromCommaSeparatedString(const QString& list) {
    DataMap items;
    const QStringList pieces = list.split(QLatin1Char(','));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        items.Set(std::to_string(i), utf8(pieces.at(i).trimmed()));
    }
    return items.Serialise();
}

int MyExtendedProfile::age(const QDateTime& now) const {
    const std::optional<QDate> born = dateOfBirth();
    if (!born) {
        return -1;
    }
    // Midnight in the zone of now, so that both ends of the difference are in the same zone.
    const QDateTime birth(*born, QTime(0, 0), now.timeZone());
    // Integer division drops the unfinished day and then the unfinished year: 800 days give 800 /
    // 365 = 2.
    const qint64 days = birth.secsTo(now) / 86400;
    return static_cast<int>(days / 365);
}

} // namespace profile
