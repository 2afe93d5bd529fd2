/*
 * Works out the two texts of the home list's location row. The constructor runs update(), which
 * asks the plug-in for its mode and lets applyModeTexts() pick a title and a hint. In the three
 * modes that share a location it then looks in the user's own profile and, if a location is there,
 * puts the result of locationLine() in place of the hint. The texts are stored, so a later change
 * of mode or location shows only after another update().
 */
#include "ui/quorvane/lists/home/LocationListItem.h"

#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "support/dates/DateHelpers.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/RelativeTime.h"
#include "ui/quorvane/location/LocationPluginPort.h"

#include <QDateTime>

namespace lists {

LocationListItem::LocationListItem(const locationui::LocationPluginPort& plugin,
                                   const platform::Clock& clock)
    : plugin_(plugin), clock_(clock) {
    update();
}

std::shared_ptr<LocationListItem>
LocationListItem::item(const locationui::LocationPluginPort& plugin) {
    return std::make_shared<LocationListItem>(plugin);
}

QString LocationListItem::image() const {
    return QStringLiteral(":/images/Location01.png");
}

// Asks the plug-in on each call instead of keeping the mode from update(), so the answer can be
// newer than the stored texts.
int LocationListItem::pluginMode() const {
    return plugin_.getMode();
}

void LocationListItem::applyModeTexts(int mode, QString& firstLine, QString& secondLine) {
    switch (mode) {
    case locationui::kModeDisabled:
    case 4:
        firstLine = ui::LocalizedString("Location Sharing Disabled");
        secondLine = ui::LocalizedString("Double click to configure");
        break;
    case locationui::kModeManual:
        firstLine = ui::LocalizedString("Manual (Fixed Location)");
        secondLine = ui::LocalizedString("Please set your current location");
        break;
    case locationui::kModeAutomatic:
        firstLine = ui::LocalizedString("Location Sharing Enabled");
        secondLine = ui::LocalizedString("Scanning for local information...");
        break;
    case locationui::kModeAutomaticGPS:
        firstLine = ui::LocalizedString("Location Sharing Enabled (GPS)");
        secondLine = ui::LocalizedString("Scanning for local information...");
        break;
    // An unknown mode writes nothing, so a new row stays blank and an older one keeps the texts of
    // its last known mode.
    default:
        break;
    }
}

QString LocationListItem::locationLine(const VX_LOCATIONDATA& location, std::int64_t now,
                                       const std::function<QString(std::int64_t)>& age) {
    QString line;
    // The flag tells that the field is filled in and the field holds the answer, so both are
    // needed for the star.
    if ((location.uFlags & VX_LOCATIONDATA::kManualPosition) != 0 && location.bManualPosition) {
        line += QLatin1Char('*');
    }
    constexpr std::uint32_t kCoordinates = VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude;
    if ((location.uFlags & VX_LOCATIONDATA::kFriendlyName) != 0) {
        // A friendly name wins even when coordinates are present. Without one, both coordinate
        // bits must be set; a latitude alone adds nothing to the line.
        line += QString::fromUtf8(location.szFriendlyName);
    } else if ((location.uFlags & kCoordinates) == kCoordinates) {
        // Fixed notation with '.', whatever the locale.
        line += ui::LocalizedString("Lat") + QStringLiteral(": ") +
                QString::number(static_cast<double>(location.latitude), 'f', 3) +
                QStringLiteral("  ") + ui::LocalizedString("Lng") + QStringLiteral(": ") +
                QString::number(static_cast<double>(location.longitude), 'f', 3);
    }
    // With now at 10000, a fix from 2800 is exactly 7200 seconds old and shows its age, while one
    // from 2801 does not. A time in the future gives a negative difference and no age, and so does
    // an empty `age` function.
    if ((location.uFlags & VX_LOCATIONDATA::kTime) != 0 && now - location.time >= kStaleSeconds &&
        age) {
        line += QStringLiteral(" (") + age(location.time) + QLatin1Char(')');
    }
    return line;
}

void LocationListItem::update() {
    const int mode = plugin_.getMode();
    applyModeTexts(mode, firstLineText_, secondLineText_);
    // In the disabled modes the profile may still hold a location; returning here keeps it off the
    // row.
    if (mode != locationui::kModeManual && mode != locationui::kModeAutomatic &&
        mode != locationui::kModeAutomaticGPS) {
        return;
    }
    VX_LOCATIONDATA here{};
    // Without a location in the profile the hint from applyModeTexts() stays as the second line.
    if (!api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &here)) {
        return;
    }
    secondLineText_ = locationLine(here, clock_.now().seconds,
                                   [this](std::int64_t time) { return relativeAge(time); });
}

QString LocationListItem::relativeAge(std::int64_t time) const {
    // The date helpers are only wanted for an old fix, which is rare: made when asked.
    const std::unique_ptr<dates::DateHelpers> helpers = ui::VXDate::makeDateHelpers(clock_);
    return ui::VXDate::VXformatRelativeTime(QDateTime::fromSecsSinceEpoch(time), clock_, *helpers);
}

} // namespace lists
