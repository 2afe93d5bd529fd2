/*
 * Turns account, device and status values into picture names, cache names and drawing rectangles,
 * keeping no state and touching no pixel. contactIconResource is the main chain: the first rule
 * that matches wins, and the device picture is the last resort. The rectangle functions measure
 * from the square's top left corner and may return parts outside it, which the caller's canvas has
 * to cut off.
 */
#include "ui/common/IconDecisions.h"

#include "ui/common/AtoiValue.h"

#include <QByteArray>

#include <cmath>
#include <string_view>

namespace ui {

namespace {

constexpr std::string_view kBundlePrefix = "bundle://";

} // namespace

bool IconDecisions::isOffline(int onlineStatus) {
    return onlineStatus == 0 || onlineStatus == 100;
}

QString IconDecisions::deviceIconResource(int deviceType) {
    switch (deviceType) {
    case 1:
        return QStringLiteral("contact_44px_Bot.png");
    case 2:
        return QStringLiteral("contact_44px_PC.png");
    case 3:
        return QStringLiteral("contact_44px_Mobile.png");
    case 4:
        return QStringLiteral("contact_44px_Mac.png");
    case 5:
        return QStringLiteral("contact_44px_iPhone.png");
    case 6:
        return QStringLiteral("contact_44px_iPad.png");
    case 7:
        return QStringLiteral("44px_Android.png");
    default:
        return QStringLiteral("contact_44px_Online.png");
    }
}

QString IconDecisions::stateOverlayIconResource(int onlineStatus) {
    switch (onlineStatus) {
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
        return QStringLiteral("contact_44px_Away.png");
    case 4:
    case 5:
        return QStringLiteral("contact_44px_Busy.png");
    default:
        return {};
    }
}

QString IconDecisions::stripBundlePrefix(const char* resource) {
    if (resource == nullptr) {
        return {};
    }
    std::string_view name(resource);
    if (name.starts_with(kBundlePrefix)) {
        name.remove_prefix(kBundlePrefix.size());
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString IconDecisions::serviceIconResource(const char* accountIcon) {
    if (accountIcon == nullptr) {
        return QStringLiteral("bridge_38px_Quorvane.png");
    }
    return stripBundlePrefix(accountIcon);
}

QString IconDecisions::contactIconResource(const ContactIconInputs& inputs) {
    if (inputs.otherAccount && inputs.hasServiceContactPicture) {
        return QStringLiteral("contact_44px-service.png");
    }
    // This test comes before the offline one, so an offline contact whose account has an icon
    // still gets that icon.
    if (inputs.accountIcon != nullptr) {
        return stripBundlePrefix(inputs.accountIcon);
    }
    if (isOffline(inputs.onlineStatus)) {
        return QStringLiteral("contact_44px_Online.png");
    }
    return deviceIconResource(inputs.deviceType);
}

bool IconDecisions::contactPictureIsPlain(bool hasOverlay, bool offline, bool showsAvatar) {
    return !hasOverlay && !offline && !showsAvatar;
}

QRectF IconDecisions::aspectFillRect(QSizeF image, int side) {
    const double s = side;
    const double w = image.width();
    const double h = image.height();
    // Both image sides must be above 0, as each branch divides by one of them. A 200 x 100 image
    // on side 50 gives d = 200 * 50 / 100 = 100, so it is drawn 100 wide from x = -25.
    if (w > h) {
        const double d = w * s / h;
        return {(s - d) / 2, 0, d, s};
    }
    const double d = h * s / w;
    return {0, (s - d) / 2, s, d};
}

QRectF IconDecisions::centredRect(QSizeF image, int side) {
    return {std::floor((side - image.width()) / 2), std::floor((side - image.height()) / 2),
            image.width(), image.height()};
}

QRectF IconDecisions::overlayRect(QSizeF overlay, int side, int inset) {
    // A 12-point overlay on side 44 with inset 2 starts at x = 30.
    return {side - overlay.width() - inset, 0, overlay.width(), overlay.height()};
}

QString IconDecisions::contactCacheName(bool otherAccount, long long contactId,
                                        const char* userName) {
    if (otherAccount) {
        return QString::fromUtf8(userName == nullptr ? "" : userName);
    }
    return QString::number(contactId);
}

QString IconDecisions::groupCacheName(long long groupId) {
    // The word in front keeps group 7 ("group7") apart from contact 7 ("7").
    return QStringLiteral("group") + QString::number(groupId);
}

int IconDecisions::sideFileAvatarId(const QByteArray& contents) {
    // The length travels with the view, so the parser need not rely on a closing zero byte.
    return atoiValue(
        std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
}

} // namespace ui
