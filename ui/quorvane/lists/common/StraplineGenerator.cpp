/*
 * Builds the short pieces of text and icon that describe a contact or a group in a list.
 * appendContactableInfo() adds the unread count, then branches by kind; each helper reads its
 * facts from the api layer and appends at most one item, or none when there is nothing to say. The
 * order of the calls is the order of the items, while each item also carries an importance for
 * whoever lays out the strapline. The context number decides which items are left out and which
 * are aligned right. Pictures come from one cache shared by all rows.
 */
#include "ui/quorvane/lists/common/StraplineGenerator.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiDistance.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/LocationIcons.h"
#include "ui/common/QuorvaneLocalization.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/quorvane/lists/common/VXStrapline.h"

#include <QHash>

#include <cstdint>

namespace lists {
namespace {

// These travel with the items and do not sort them here. Unread and status share 400; device items
// use 0, the lowest.
constexpr int kUnreadImportance = 400;
constexpr int kLocationImportance = 200;
constexpr int kStatusImportance = 400;
constexpr int kRankImportance = 300;
constexpr int kMembersImportance = 200;
constexpr int kMutedImportance = 100;
constexpr int kTierImportance = 150;

// Single bits of a privileges word, so one contact can carry several of them at once.
constexpr int kPrivilegeStaff = 0x1000;
constexpr int kPrivilegePest = 0x40000;
constexpr int kPrivilegePremium = 0x100000;
constexpr int kPrivilegeVip = 0x200000;
constexpr int kPrivilegeAgent = 0x10000000;
// Users who may see who is marked as a pest: VIPs and staff.
constexpr int kSeesPests = kPrivilegeVip | kPrivilegeStaff;

// Reputation levels whose points earn the filled VIP mark and its outline.
constexpr int kVipLevel = 10;
constexpr int kVipOutlineLevel = 8;

// Every row draws these at every redraw: each picture is read once.
QImage straplineImage(const char* name) {
    // Filled without a lock, so it relies on calls from the main thread only. Whatever
    // imageNamed() returns is kept under the name, a null picture included.
    static QHash<QString, QImage> cache;
    const QString key = QString::fromLatin1(name);
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache.insert(key, ui::ImageUtilities::imageNamed(key, true));
    }
    return *found;
}

VXStraplineItem imageItem(QString text, const char* image, int importance) {
    return VXStraplineItem(std::move(text), straplineImage(image), importance);
}

// A number with "." as decimal point whatever the locale, as "%.1f" and "%.0f" write it.
QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Fills a distance format ("%.1f %@", "<0.5 %@") with its number and unit.
QString formatDistance(const QString& format, double distance, const QString& unit) {
    // Works on the translated format, where the placeholders may stand in any order. "%.1f %@"
    // with 3.26 and "km" gives "3.3 km"; "<0.5 %@" has no place for the number, so only the unit
    // is filled in.
    QString text = format;
    for (const auto& [placeholder, decimals] :
         {std::pair{QStringLiteral("%.1f"), 1}, std::pair{QStringLiteral("%.0f"), 0}}) {
        if (const qsizetype at = text.indexOf(placeholder); at >= 0) {
            text.replace(at, placeholder.size(), fixed(distance, decimals));
        }
    }
    if (const qsizetype at = text.indexOf(QStringLiteral("%@")); at >= 0) {
        text.replace(at, 2, unit);
    }
    return text;
}

// A count of 0 adds no item; 3 reads "3 new". The envelope is marked not to be recoloured.
void appendUnreadItem(Q::Contactable& contactable, VXStrapline& strapline) {
    const int unread = api::VX_GetUnreadCount(&contactable, contactable.isGroup());
    if (unread == 0) {
        return;
    }
    VXStraplineItem item = imageItem(ui::FormatLocalizedInt(ui::LocalizedString("%d new"), unread),
                                     "inline_envelope", kUnreadImportance);
    item.colorizeImage = false;
    strapline.items.push_back(std::move(item));
}

// Prefers the distance from the user's own place and falls back to the friendly name. Without
// either there is no item, even when the country is known.
void appendLocationItem(const Q::Contact& contact, VXStrapline& strapline) {
    if (contact.userData() == nullptr) {
        return;
    }
    VX_LOCATIONDATA location;
    if (!api::VX_GetLocationFromDataMap(contact.userData(), &location)) {
        return;
    }
    QString text;
    constexpr std::uint32_t kCoordinates = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;
    bool distanceWritten = false;
    // Both bits must be set: a latitude without its longitude gives no distance.
    if ((location.uFlags & kCoordinates) == kCoordinates) {
        // Miles unless the setting says otherwise, as the default is 0. Label and unit constant
        // hang on the same flag, so they cannot disagree.
        const bool metric = api::VX_GetSettingInt("Display/UseMetricUnits", 0) != 0;
        const QString unit = ui::LocalizedString(metric ? "km" : "miles");
        const int distanceUnit = metric ? api::kDistanceKilometres : api::kDistanceMiles;
        float distance = 0;
        if (api::VX_DistanceFromMyLocation(&distance, distanceUnit, location.latitude,
                                           location.longitude)) {
            // 0.4 reads "<0.5 km", 3.26 reads "3.3 km" and 10.4 reads "10 km". The choice is made
            // before rounding, so 9.96 still takes one decimal and reads "10.0 km".
            const char* format = distance < 0.5F ? "<0.5 %@"
                                 : distance < 10 ? "%.1f %@"
                                                 : "%.0f %@";
            text = formatDistance(ui::LocalizedString(format), distance, unit);
            distanceWritten = true;
        }
    }
    // Reached also when coordinates were there but no distance could be worked out from them.
    if (!distanceWritten && (location.uFlags & VX_LOCATIONDATA::kFriendlyName) != 0) {
        text = QString::fromUtf8(location.szFriendlyName);
    }
    if (text.isEmpty()) {
        return;
    }
    VXStraplineItem item(text, {}, kLocationImportance);
    const QImage flag = ui::LocationIcons::flagImage(location.szCountryCode);
    // A flag keeps its own colours; the general location icon stands in when the country code
    // yields no picture.
    if (!flag.isNull()) {
        item.image = flag;
        item.colorizeImage = false;
    } else {
        item.image = straplineImage("inline_location");
    }
    strapline.items.push_back(std::move(item));
}

// So status 2 to 99, and values above 100, get an item.
void appendStatusItem(const Q::Contact& contact, VXStrapline& strapline) {
    // Offline and online contacts say nothing here; 100 is a contact not heard of yet.
    if (contact.onlineStatus < 2 || contact.onlineStatus == 100) {
        return;
    }
    strapline.items.push_back(
        imageItem(ui::QuorvaneLocalization::stringForOnlineStatus(contact.onlineStatus),
                  "inline_time", kStatusImportance));
}

// Type 1 is handled by the caller before it gets here; types not listed take the service icon.
const char* deviceImage(int deviceType) {
    switch (deviceType) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
        return "inline_phone";
    case 2:
    case 4:
        return "inline_pc";
    default:
        return "inline_service";
    }
}

// Adds one item for every contact, unlike the helpers above: a type without a text of its own gets
// a general label.
void appendDeviceItem(const Q::Contact& contact, VXStrapline& strapline) {
    if (contact.deviceType == 1) {
        strapline.items.push_back(imageItem(ui::LocalizedString("Bot"), "inline_cogs12px", 0));
        return;
    }
    QString text = ui::QuorvaneLocalization::stringForDeviceType(contact.deviceType);
    if (text.isEmpty()) {
        text = ui::LocalizedString("Quorvane");
    }
    strapline.items.push_back(imageItem(text, deviceImage(contact.deviceType), 0));
}

// Level 10 is tested before level 8, so points that reach both earn the filled mark. Below level 8
// the points no longer count, and only the premium bit chooses between the filled and the outlined
// reputation icon.
const char* reputationImage(const Q::Contact& contact) {
    if (contact.reputation >= api::VX_GetReputationLevelPoints(kVipLevel)) {
        return "inline_vip";
    }
    if (contact.reputation >= api::VX_GetReputationLevelPoints(kVipOutlineLevel)) {
        return "inline_vip_outline";
    }
    return (contact.privileges & kPrivilegePremium) != 0 ? "inline_reputation"
                                                         : "inline_reputation_outline";
}

void appendRankItem(const Q::Contact& contact, VXStrapline& strapline, int context) {
    VX_SERVICEDATA service;
    api::VX_GetServiceInfo(contact.service(), &service);
    // A contact whose service has a service type gets no rank in any context; the second test
    // drops it for one kind of cell only.
    if (service.hServiceType != nullptr ||
        context == strapline_context::kContactListCellWithoutRank) {
        return;
    }
    QString text;
    const char* image = nullptr;
    // Each later mark replaces an earlier one.
    if ((contact.privileges & kPrivilegePest) != 0 &&
        (api::VX_GetVariableInt("my_profile/privileges") & kSeesPests) != 0) {
        text =
            ui::LocalizedString("Pest") +
            ui::FormatLocalizedInt(QStringLiteral(" (L%d)"), api::VX_GetReputationLevel(&contact));
        image = "inline_pest";
    }
    // The order sets the precedence: a contact with the pest and VIP bits reads "VIP", and the
    // staff bit wins over all the others.
    if ((contact.privileges & kPrivilegeVip) != 0) {
        text = ui::LocalizedString("VIP");
        image = "inline_vip";
    }
    if ((contact.privileges & kPrivilegeAgent) != 0) {
        text = QStringLiteral("Agent");
        image = "inline_info";
    }
    if ((contact.privileges & kPrivilegeStaff) != 0) {
        text = ui::LocalizedString("Staff");
        image = "inline_staff";
    }
    // No mark applied, so the reputation level names the rank and, below, its points choose the
    // icon.
    if (text.isEmpty()) {
        text = ui::VXReputationLevelString(&contact);
    }
    if (image == nullptr) {
        image = reputationImage(contact);
    }
    VXStraplineItem item = imageItem(text, image, kRankImportance);
    // Only the contact list row sets the rank apart at the right; elsewhere it follows the other
    // items.
    item.rightAlign = context == strapline_context::kContactListRow;
    strapline.items.push_back(std::move(item));
}

} // namespace

void StraplineGenerator::appendContactableInfo(Q::Contactable* contactable, VXStrapline& strapline,
                                               int context) {
    if (contactable == nullptr) {
        return;
    }
    if (context != strapline_context::kConversationList) {
        appendUnreadItem(*contactable, strapline);
    }
    // The casts are unchecked, so isGroup() has to agree with the real type of the object.
    if (contactable->isGroup()) {
        appendGroupInfo(static_cast<Q::Group*>(contactable), strapline, context);
    } else {
        appendContactInfo(static_cast<Q::Contact*>(contactable), strapline, context);
    }
}

// Called directly, it adds no unread item; that comes only from appendContactableInfo().
void StraplineGenerator::appendContactInfo(Q::Contact* contact, VXStrapline& strapline,
                                           int context) {
    if (contact == nullptr) {
        return;
    }
    appendLocationItem(*contact, strapline);
    appendStatusItem(*contact, strapline);
    appendDeviceItem(*contact, strapline);
    appendRankItem(*contact, strapline, context);
}

void StraplineGenerator::appendGroupInfo(Q::Group* group, VXStrapline& strapline, int context) {
    if (group == nullptr) {
        return;
    }
    const unsigned members = group->memberCount();
    // One member has a text of its own; 0 takes the plural and reads "0 users".
    const QString membersText =
        members == 1 ? ui::LocalizedString("1 user")
                     : ui::FormatLocalizedInt(ui::LocalizedString("%d users"), members);
    strapline.items.push_back(imageItem(membersText, "inline_members", kMembersImportance));
    // The conversation list shows the member count alone, without the muted and tier marks.
    if (context == strapline_context::kConversationList) {
        return;
    }
    // The lowest bit of the user's settings for this group marks it as muted; the item is an icon
    // without text.
    if ((group->userSettings & 1U) != 0) {
        strapline.items.push_back(imageItem({}, "inline_mute", kMutedImportance));
    }
    // The group's tier: a VIP mark for 2, a reputation mark for 1 and 3.
    const unsigned tier = group->attribute11;
    // Tier 0 has no mark. Every other value except 2 takes the reputation icon.
    if (tier != 0) {
        VXStraplineItem item =
            imageItem({}, tier == 2 ? "inline_vip" : "inline_reputation", kTierImportance);
        item.rightAlign = context == strapline_context::kGroupList ||
                          context == strapline_context::kContactListRow;
        strapline.items.push_back(std::move(item));
    }
}

} // namespace lists
