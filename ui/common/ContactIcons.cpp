/*
 * Turns a contact's record into the picture that lists and windows show for it. A record is read
 * through the api layer, IconDecisions picks names and rectangles from its status, and
 * composeContactIcon draws the layers: avatar or fallback picture, paling, overlay, and finally
 * greying. The avatar itself comes through a loader callback, which contactIcon ties to the
 * caller's AvatarPictureCache, so the drawing code does not know whether still or moving pictures
 * were asked for. No state is kept between calls.
 */
#include "ui/common/ContactIcons.h"

#include "ui/common/AvatarLookup.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/common/GifImage.h"
#include "ui/common/IconCanvas.h"
#include "ui/common/IconDecisions.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Contact.h"

#include <QPainter>

#include <functional>
#include <utility>

#ifndef QV_WEB_HOST
#error "QV_WEB_HOST names the service's web host"
#endif

namespace ui {

namespace {

constexpr int kOverlayInset = 2;

// The account the contact is shown with: its own when it belongs to another account,
// else the user's. Only its identity and icon are read.
bool belongsToOtherAccount(const VX_CONTACTDATA& record) {
    // The handle from VX_GetMyService is given back once the comparison is done. Only the handles
    // are compared, and record.hService is not released because the record lent it.
    ServiceHandle* const mine = api::VX_GetMyService();
    const bool other = record.hService != mine;
    api::VX_ReleaseService(mine);
    return other;
}

QString iconResource(const VX_CONTACTDATA& record) {
    IconDecisions::ContactIconInputs inputs;
    inputs.otherAccount = belongsToOtherAccount(record);
    // Whether the program has this picture is found by loading it: a null image means there is
    // none.
    inputs.hasServiceContactPicture =
        !IconCanvas::named(QStringLiteral("contact_44px-service.png")).isNull();
    VX_SERVICEDATA account{};
    // For a contact of the user's account this is the user's account.
    api::VX_GetServiceInfo(record.hService, &account);
    inputs.accountIcon = account.resIcon;
    inputs.deviceType = record.nDeviceType;
    inputs.onlineStatus = record.nOnlineStatus;
    return IconDecisions::contactIconResource(inputs);
}

// The file's avatar, or null; pending (when given) tells whether it is still to come.
using AvatarLoader = std::function<AnimatedImage(const QString& path, int size, bool* pending)>;

// Has two early ways out: a plain picture needs no canvas, and an animation that nothing has to be
// drawn upon is passed on whole. What remains is flattened to one still image.
AnimatedImage composeContactIcon(Q::Contact* contact, int size, bool disableStatus,
                                 const AvatarLoader& loader, bool* awaiting) {
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    const bool showAvatars = api::VX_GetSettingInt("Display/ShowAvatars", 1) != 0;
    // Starts from the record's own flag and no path. The lookup replaces both, but only while
    // avatars are shown; with the setting off the flag has no effect, because showsAvatar below
    // also needs the setting.
    AvatarLookup::Result avatar{{}, record.bHasAvatar};
    if (showAvatars) {
        AvatarLookup::Subject subject;
        subject.object = contact;
        subject.service = record.hService;
        subject.avatarId = record.newAvatarId;
        subject.hasAvatar = record.bHasAvatar;
        subject.userName = record.szUsername;
        subject.id = record.contactId;
        avatar = AvatarLookup::check(subject);
    }

    const QString name = iconResource(record);
    const QString overlay = IconDecisions::stateOverlayIconResource(record.nOnlineStatus);
    const bool offline = IconDecisions::isOffline(record.nOnlineStatus);
    // Cleared before the first return, so a caller never reads a value left from an earlier call.
    // Only the loader sets it again.
    if (awaiting != nullptr) {
        *awaiting = false;
    }
    bool showsAvatar = showAvatars && avatar.hasAvatar;
    // The named picture goes out as it was loaded; size plays no part here.
    if (IconDecisions::contactPictureIsPlain(!overlay.isEmpty(), offline, showsAvatar)) {
        return AnimatedImage(IconCanvas::named(name));
    }

    QImage canvas = IconCanvas::square(size);
    bool drewAvatar = false;
    {
        // The inner block ends the painter before the canvas is greyed or returned, since an image
        // should not be read while it is still being painted on.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (showsAvatar) {
            AnimatedImage picture = loader(avatar.path, size, awaiting);
            if (!picture.isNull()) {
                if (picture.isAnimated()) {
                    // Scaled only when the sizes differ, which spares reworking the frames of an
                    // animation that already has the right size.
                    if (picture.size() != QSizeF(size, size)) {
                        picture = GifImage::animatedImageByScalingAndCroppingToSize(
                            picture, QSizeF(size, size));
                    }
                    if (overlay.isEmpty() && !offline && !picture.isNull()) {
                        // Given whole, so that it keeps moving.
                        return picture;
                    }
                    painter.drawImage(QRectF(0, 0, size, size), picture.frame(0));
                } else {
                    // A still picture may have any shape, so its rectangle is worked out from its
                    // own size; an animation was brought to a square above.
                    painter.drawImage(IconDecisions::aspectFillRect(picture.size(), size),
                                      picture.frame(0));
                }
                drewAvatar = true;
                if (offline && !disableStatus) {
                    // Pales the avatar where it is opaque.
                    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                    // Half white over an opaque pixel moves each channel halfway to 255: 100
                    // becomes about 178. The alpha stays as it was, so transparent corners remain
                    // transparent.
                    painter.fillRect(QRectF(0, 0, size, size), QColor::fromRgbF(1, 1, 1, 0.5F));
                    painter.setCompositionMode(QPainter::CompositionMode_Source);
                }
            }
        }
        // Also reached when an avatar exists but the loader gave null, for instance while it is
        // still being decoded; the contact then shows its plain picture.
        if (!drewAvatar) {
            const QImage plain = IconCanvas::named(name);
            painter.drawImage(IconDecisions::centredRect(plain.size(), size), plain);
        }
        if (!overlay.isEmpty() && !disableStatus) {
            const QImage mark = IconCanvas::named(overlay);
            // The mark comes after the paling and so is not paled itself. SourceOver is needed
            // because Source would copy the mark's transparent pixels too and cut a hole in the
            // avatar.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(IconDecisions::overlayRect(mark.size(), size, kOverlayInset), mark);
        }
    }
    // Greys the whole canvas, so an offline avatar is both paled and greyed, while the fallback
    // picture is only greyed.
    if (offline && !disableStatus) {
        return AnimatedImage(IconCanvas::greyed(canvas));
    }
    return AnimatedImage(canvas);
}

} // namespace

// Uses the same choice as composeContactIcon, so the name matches the picture drawn there when no
// avatar is shown.
QString ContactIcons::contactIconResource(Q::Contact* contact) {
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    return iconResource(record);
}

QString ContactIcons::stateOverlayIconResource(int onlineStatus) {
    return IconDecisions::stateOverlayIconResource(onlineStatus);
}

AnimatedImage ContactIcons::contactIcon(Q::Contact* contact, int size, bool disableStatus,
                                        AvatarPictureCache& pictures, Motion motion,
                                        bool* awaiting) {
    // The loader holds the cache by reference, which is sound because composeContactIcon calls it
    // before returning and does not keep it.
    return composeContactIcon(
        contact, size, disableStatus,
        [&pictures, motion](const QString& path, int side, bool* pending) {
            const bool moving = motion == Motion::Moving;
            AnimatedImage picture = moving ? pictures.animation(path, side)
                                           : AnimatedImage(pictures.picture(path, side));
            // Pending means null now but still being decoded at this side and motion. A null
            // picture without a running decode is final, and the caller has nothing to wait for.
            if (pending != nullptr) {
                *pending = picture.isNull() && pictures.isDecoding(path, side, moving);
            }
            return picture;
        },
        awaiting);
}

QString ContactIcons::contactIdIconURL(long long contactId) {
    // QV_WEB_HOST has to be a string literal, as it is joined with its neighbours at compile time.
    // Contact 7 gives a query of id=7 and size=52.
    return QStringLiteral("http://" QV_WEB_HOST "/showavatar.php?id=%1&size=%2")
        .arg(contactId)
        .arg(52);
}

} // namespace ui
