/*
 * Turns a contact's record, extended profile and shared location into the node trees of three
 * pages. Each page starts from emptyPage(), and its builders collect caption and value rows in a
 * Section, which enters the form only if it has rows or is told to appear empty. Values that are
 * absent or out of range are mostly left out row by row. The profile and location pages then look
 * at the form's child count, and a form that stayed empty gets a notice instead. No state is kept
 * between calls.
 */
#include "ui/quorvane/contactdetails/ContactDetailPages.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Records.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/QuorvaneLanguage.h"
#include "ui/common/QuorvaneLocalization.h"
#include "ui/common/VXDate.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/common/VXString.h"
#include "ui/common/WebViewBuilders.h"
#include "ui/quorvane/profile/ExtendedProfile.h"

#include <QLocale>
#include <QTimeZone>

#include <vector>

namespace profile {

namespace {

using ui::DomNode;
using ui::LocalizedString;
using ui::WebViewBuilders::headerWithText;
using ui::WebViewBuilders::rowWithText;

// Privilege bits, tested on both the contact and the user. The hexadecimal masks further down are
// sums of these: 0x10241000 is agent, VIP, pest and staff, 0x201000 is VIP and staff, and
// 0x10201000 is agent, VIP and staff.
constexpr unsigned kStaff = 0x1000;
constexpr unsigned kPest = 0x40000;
constexpr unsigned kValidEmail = 0x80000;
constexpr unsigned kPremium = 0x100000;
constexpr unsigned kVIP = 0x200000;
constexpr unsigned kAgent = 0x10000000;

QString utf8(const char* text) {
    return ui::VXString::stringWithOptionalUTF8String(text);
}

// A section under construction: its rows, appended to the form only when it has any.
struct Section {
    std::vector<DomNode> rows;
    // Only the caption is translated here; a value that needs translating must arrive translated.
    void add(const QString& value, const char* caption) {
        rows.push_back(rowWithText(value, LocalizedString(caption)));
    }
    // Moves the rows into the form, so it is called once, after the last add(). A null heading
    // leaves the header out.
    void appendTo(DomNode& form, const char* heading, bool evenWhenEmpty = false) {
        if (rows.empty() && !evenWhenEmpty) {
            return;
        }
        if (heading != nullptr) {
            form.appendChild(headerWithText(LocalizedString(heading)));
        }
        DomNode& fieldset = form.appendChild(DomNode::element(QStringLiteral("fieldset")));
        for (DomNode& row : rows) {
            fieldset.appendChild(std::move(row));
        }
    }
};

void showNotAvailable(DomNode& form, const char* text) {
    DomNode& fieldset = form.appendChild(DomNode::element(QStringLiteral("fieldset")));
    DomNode& paragraph = fieldset.appendChild(DomNode::element(QStringLiteral("p")));
    paragraph.setClassName(QStringLiteral("normalText"));
    paragraph.setInnerText(LocalizedString(text));
}

QString yesNo(bool yes) {
    return LocalizedString(yes ? "Yes" : "No");
}

void buildIdentity(DomNode& form, const VX_CONTACTDATA& record) {
    Section section;
    const QString nickname = utf8(record.szNickname);
    if (!nickname.isEmpty()) {
        section.add(nickname, "Nickname");
    }
    const QString status = utf8(record.szStatusMessage);
    if (!status.isEmpty()) {
        section.add(status, "Status");
    }
    // The fieldset is kept even without a nickname or status, so the page still opens with an
    // identity block.
    section.appendTo(form, nullptr, true);
}

void buildAccount(DomNode& form, Q::Contact* contact, const VX_CONTACTDATA& record) {
    Section section;
    const auto id = static_cast<unsigned long long>(record.contactId);
    if (id != 0) {
        section.add(QString::number(id), "User ID");
    }
    const QString username = utf8(record.szUsername);
    // A username that merely repeats the id is left out: "12345" with id 12345 adds no row. Text
    // that is not a number converts to 0, so "ann" differs from 12345 and is shown; the separate
    // test for id 0 keeps such a name from being taken for a match.
    if (!username.isEmpty() && (id == 0 || username.toULongLong() != id)) {
        section.add(username, "Username");
    }
    if (record.nDeviceType != 0) {
        const QString device = ui::QuorvaneLocalization::stringForDeviceType(record.nDeviceType);
        // A device type without a known name gives no row.
        if (!device.isEmpty()) {
            section.add(device, "Device");
        }
    }
    const auto privileges = static_cast<unsigned>(record.privileges);
    // The user's own privileges, which decide whether the pest role and the valid email row may be
    // seen.
    const auto mine = static_cast<unsigned>(api::VX_GetVariableInt("my_profile/privileges"));
    const QString role = ContactDetailPages::roleForPrivileges(privileges, mine);
    if (!role.isEmpty()) {
        section.add(role, "Role");
    }
    // A reputation of 0 counts as none, and staff are shown without one.
    if (record.reputation != 0 && (privileges & kStaff) == 0) {
        section.add(ui::VXReputationLevelString(contact), "Reputation");
    }
    // Premium is stated either way, while a valid email is mentioned only when true and only to a
    // user with the agent, VIP or staff bit.
    section.add(yesNo((privileges & kPremium) != 0), "Premium");
    if ((privileges & kValidEmail) != 0 && (mine & 0x10201000U) != 0) {
        section.add(LocalizedString("Yes"), "Valid Email");
    }
    section.appendTo(form, "Account Details");
}

QString fullName(const ExtendedProfile& profile) {
    QString name = profile.firstName();
    for (const QString& part : {profile.middleName(), profile.surname()}) {
        if (!part.isEmpty()) {
            name += QLatin1Char(' ') + part;
        }
    }
    return name;
}

void buildProfileGeneral(DomNode& form, const ExtendedProfile& profile, const QDateTime& now) {
    Section section;
    const QString name = fullName(profile);
    if (!name.isEmpty()) {
        section.add(name, "Name");
    }
    const int sex = profile.intAttribute(kGenderKey);
    // Other values, 0 included, give no row.
    if (sex == 1 || sex == 2) {
        section.add(QString::fromLatin1(sex == 1 ? "Male" : "Female"), "Gender");
    }
    const int day = profile.intAttribute(kBirthDayKey);
    const int month = profile.intAttribute(kBirthMonthKey);
    const int year = profile.intAttribute(kBirthYearKey);
    const int flags = profile.intAttribute(kBirthFlagsKey);
    // Without a year the date is reckoned in a leap year, so that 29 February stands.
    const QDate date(year != 0 ? year : 2000, month, day);
    // A day or month of 0 means it was not given. A date that does not exist, such as 31 April or
    // 29 February 2001, drops both the birth date and the age.
    if (day != 0 && month != 0 && date.isValid()) {
        // With no year, or with the age hidden, the date is written as month and day only, so that
        // the age cannot be worked out from it.
        const bool showAge = year != 0 && (flags & kHideAge) == 0;
        if ((flags & kHideDateOfBirth) == 0) {
            // Noon UTC, formatted in UTC, keeps the viewer's time zone from moving the birthday to
            // a neighbouring day.
            const QString text = showAge ? ui::VXDate::stringWithDateStyle(
                                               QDateTime(date, QTime(12, 0), QTimeZone::utc()),
                                               ui::VXDate::DateStyle::Long, QTimeZone::utc())
                                         : QLocale::c().toString(date, QStringLiteral("MMMM dd"));
            section.add(text, "Date of Birth");
        }
        // Independent of the flag that hides the date: the age may stand alone.
        if (showAge) {
            const QDate today = now.date();
            long age = today.year() - date.year();
            // The year difference is one too high until the birthday has come. Born on 29 February
            // 2004, the contact is 18 - 1 = 17 on 28 February 2022 and 18 from 1 March.
            if (today.month() < date.month() ||
                (today.month() == date.month() && today.day() < date.day())) {
                --age;
            }
            section.add(QString::number(age), "Age");
        }
    }
    const QString language = ui::QuorvaneLanguage::languages().value(
        QString::number(profile.intAttribute(kLanguageKey)));
    // The raw text is checked as well, so the row needs a stored language and not just a number
    // that happens to be in the table. A number the table lacks gives an empty name and no row.
    if (!profile.rawAttribute(kLanguageKey).empty() && !language.isEmpty()) {
        section.add(language, "Language");
    }
    if (!profile.rawAttribute(kUtcOffsetKey).empty()) {
        // The offset is in minutes: -90 turns 12:00 UTC into 10:30. It is widened before the
        // multiplication, so a huge stored value cannot overflow an int.
        const QDateTime local =
            now.toUTC().addSecs(static_cast<qint64>(profile.intAttribute(kUtcOffsetKey)) * 60);
        section.add(local.time().toString(QStringLiteral("HH:mm")), "Local Time");
    }
    section.appendTo(form, nullptr);
}

void buildProfileRelationship(DomNode& form, const ExtendedProfile& profile) {
    Section section;
    static const char* const kStatuses[] = {"Single",           "In a relationship",
                                            "Engaged",          "Married",
                                            "It's complicated", "In an open relationship"};
    const int status = profile.intAttribute(kRelationshipKey);
    // Guards the array index: the values count from 1, so 4 reads entry 3, "Married", and a value
    // of 0 or above 6 adds nothing.
    if (status >= 1 && status <= 6) {
        section.add(QString::fromLatin1(kStatuses[status - 1]), "Relationship");
    }
    const int after = profile.intAttribute(kLookingForKey);
    QStringList wanted;
    const std::pair<int, const char*> kInterests[] = {{kLookingForFriendship, "Friendship"},
                                                      {kLookingForDating, "Dating"},
                                                      {kLookingForRelationship, "Relationship"},
                                                      {kLookingForNetworking, "Networking"}};
    // The table fixes the order of the joined text, whichever bits are set: friendship and
    // networking give "Friendship, Networking".
    for (const auto& [bit, interest] : kInterests) {
        if ((after & bit) != 0) {
            wanted << LocalizedString(interest);
        }
    }
    if (!wanted.isEmpty()) {
        section.add(wanted.join(QStringLiteral(", ")), "Looking For");
    }
    section.appendTo(form, "Account Details");
}

void buildProfileAbout(DomNode& form, const ExtendedProfile& profile) {
    const QString about = profile.aboutMe();
    if (about.isEmpty()) {
        return;
    }
    form.appendChild(headerWithText(LocalizedString("About Me")));
    DomNode& fieldset = form.appendChild(DomNode::element(QStringLiteral("fieldset")));
    DomNode& paragraph = fieldset.appendChild(DomNode::element(QStringLiteral("p")));
    paragraph.setClassName(QStringLiteral("normalText"));
    paragraph.setInnerText(about);
}

// Reads a fixed-size field that may be full to its last byte with no closing zero. Reading stops
// at the first zero or at size, so four letters in a four-byte field all come through.
QString fixedText(const char* bytes, std::size_t size) {
    return QString::fromUtf8(bytes, static_cast<qsizetype>(qstrnlen(bytes, size)));
}

} // namespace

// The page builders dereference the result of their search for "form" without a check, so every
// page has to start from this shape.
DomNode ContactDetailPages::emptyPage() {
    DomNode page = DomNode::element(QStringLiteral("body"));
    page.appendChild(DomNode::element(QStringLiteral("form")));
    return page;
}

QString ContactDetailPages::roleForPrivileges(unsigned contact, unsigned mine) {
    if ((contact & 0x10241000U) == 0) {
        return {};
    }
    const char* role = nullptr;
    // Later matches overwrite earlier ones, so the order runs from the weakest role to the
    // strongest: a contact with 0x201000 is VIP first and ends as "Staff". The pest mark is shown
    // only to a user with the VIP or staff bit; for others a contact with nothing but that bit has
    // no role.
    if ((contact & kPest) != 0 && (mine & 0x201000U) != 0) {
        role = "Pest";
    }
    if ((contact & kVIP) != 0) {
        role = "VIP";
    }
    if ((contact & kAgent) != 0) {
        role = "Agent";
    }
    if ((contact & kStaff) != 0) {
        role = "Staff";
    }
    return role != nullptr ? LocalizedString(role) : QString();
}

DomNode ContactDetailPages::general(Q::Contact* contact) {
    DomNode page = emptyPage();
    DomNode& form = *page.firstElementWithTag(QStringLiteral("form"));
    if (contact == nullptr) {
        return page;
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    buildIdentity(form, record);
    buildAccount(form, contact, record);
    return page;
}

DomNode ContactDetailPages::profile(Q::Contact* contact, const QDateTime& now) {
    DomNode page = emptyPage();
    DomNode& form = *page.firstElementWithTag(QStringLiteral("form"));
    const ExtendedProfile profile(contact, false);
    buildProfileGeneral(form, profile, now);
    buildProfileRelationship(form, profile);
    buildProfileAbout(form, profile);
    // None of the three builders found anything to show.
    if (form.childCount() == 0) {
        showNotAvailable(form, "Profile Not Available");
    }
    return page;
}

DomNode ContactDetailPages::location(Q::Contact* contact, const QDateTime& now) {
    DomNode page = emptyPage();
    DomNode& form = *page.firstElementWithTag(QStringLiteral("form"));
    if (contact == nullptr) {
        return page;
    }
    if (contact->userData() == nullptr) {
        // A contact who shares no location: the page says so rather than stay blank.
        showNotAvailable(form, "Location Not Available");
        return page;
    }
    VX_LOCATIONDATA place{};
    api::VX_GetLocationFromDataMap(contact->userData(), &place);
    const bool hasPosition =
        (place.uFlags & (VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude)) != 0;
    // A position also adds its coordinate rows to the form below, so a map never stands beside the
    // "not available" notice.
    if (hasPosition) {
        ui::WebViewBuilders::addMapWithLatitude(page, place.latitude, place.longitude);
    }
    Section general;
    // The flag tells whether the field was given and the field holds the answer, so both must be
    // true.
    if ((place.uFlags & VX_LOCATIONDATA::kManualPosition) != 0 && place.bManualPosition) {
        general.add(LocalizedString("Location manually set"), "Mode");
    }
    if ((place.uFlags & VX_LOCATIONDATA::kTime) != 0) {
        // Converted to the time zone of `now`, because the dates compared next only match in
        // meaning within one zone. An update from today shows as "14:05", an earlier one as a long
        // date without the time.
        const QDateTime updated = QDateTime::fromSecsSinceEpoch(place.time, now.timeZone());
        general.add(updated.date() == now.date()
                        ? updated.toString(QStringLiteral("HH:mm"))
                        : ui::VXDate::stringWithDateStyle(updated, ui::VXDate::DateStyle::Long,
                                                          now.timeZone()),
                    "Updated");
    }
    if ((place.uFlags & VX_LOCATIONDATA::kLocalName) != 0) {
        general.add(fixedText(place.szLocalName, sizeof place.szLocalName), "Name");
    }
    if ((place.uFlags & VX_LOCATIONDATA::kFriendlyName) != 0) {
        general.add(fixedText(place.szFriendlyName, sizeof place.szFriendlyName), "City");
    }
    // The country code stands in only when no area name was given.
    if ((place.uFlags & VX_LOCATIONDATA::kAreaName) != 0) {
        general.add(fixedText(place.szAreaName, sizeof place.szAreaName), "Area");
    } else if ((place.uFlags & VX_LOCATIONDATA::kCountryCode) != 0) {
        general.add(fixedText(place.szCountryCode, sizeof place.szCountryCode), "Country");
    }
    general.appendTo(form, nullptr);
    Section details;
    if (hasPosition) {
        // Four decimals, so 12.34567 is shown as 12.3457.
        details.add(QString::asprintf("%.4f", static_cast<double>(place.latitude)), "Latitude");
        details.add(QString::asprintf("%.4f", static_cast<double>(place.longitude)), "Longitude");
    }
    if ((place.uFlags & VX_LOCATIONDATA::kAccuracy) != 0) {
        // Rounded to whole metres: 12.6 becomes "13 m".
        details.add(QString::asprintf("%.0f m", static_cast<double>(place.accuracy)), "Accuracy");
    }
    details.appendTo(form, "Details");
    // Reached with user data whose flags announce none of the fields read above.
    if (form.childCount() == 0) {
        showNotAvailable(form, "Location Not Available");
    }
    return page;
}

} // namespace profile
