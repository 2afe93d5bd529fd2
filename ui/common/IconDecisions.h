#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace ui {

// The choices behind the pictures of contacts, groups and accounts, apart from the drawing:
// which picture names apply, when a plain picture is enough and where the pieces go.
class IconDecisions final {
public:
    IconDecisions() = delete;

    // A status of 0 or 100 counts as offline for pictures.
    [[nodiscard]] static bool isOffline(int onlineStatus);

    // The device picture of a device type; the generic contact for any other type.
    [[nodiscard]] static QString deviceIconResource(int deviceType);

    // The state overlay of an online status: Away for 2, 6, 7, 8, 9; Busy for 4, 5; none
    // (empty) for every other value.
    [[nodiscard]] static QString stateOverlayIconResource(int onlineStatus);

    // A picture name with a leading "bundle://" removed; empty for null.
    [[nodiscard]] static QString stripBundlePrefix(const char* resource);

    // An account's own picture, or the service's picture when it has none.
    [[nodiscard]] static QString serviceIconResource(const char* accountIcon);

    struct ContactIconInputs {
        // The contact belongs to an account other than the user's.
        bool otherAccount = false;
        // The program has the picture of contacts of other accounts.
        bool hasServiceContactPicture = true;
        // The icon of the account the contact is taken with (its own for another account,
        // else the user's); null when it has none.
        const char* accountIcon = nullptr;
        int deviceType = 0;
        int onlineStatus = 0;
    };
    [[nodiscard]] static QString contactIconResource(const ContactIconInputs& inputs);

    // Whether a contact's picture is the named picture as it is, with nothing drawn on it:
    // no overlay, not offline, and no avatar shown.
    [[nodiscard]] static bool contactPictureIsPlain(bool hasOverlay, bool offline,
                                                    bool showsAvatar);

    // Where an image of the given size is drawn to fill a square of side `side`, centred,
    // keeping its aspect ratio (the overflow is cut off by the square).
    [[nodiscard]] static QRectF aspectFillRect(QSizeF image, int side);

    // Where an image is drawn at its own size, centred on the square (whole points).
    [[nodiscard]] static QRectF centredRect(QSizeF image, int side);

    // Where a state overlay goes: the top right corner, `inset` points from the right edge.
    [[nodiscard]] static QRectF overlayRect(QSizeF overlay, int side, int inset);

    // The cache names of avatars: a contact of the user's account by its decimal id, one of
    // another account by its user name, a group as "group" and its decimal id.
    [[nodiscard]] static QString contactCacheName(bool otherAccount, long long contactId,
                                                  const char* userName);
    [[nodiscard]] static QString groupCacheName(long long groupId);

    // The avatar id that an avatar side file holds, read as C's atoi does.
    [[nodiscard]] static int sideFileAvatarId(const QByteArray& contents);
};

} // namespace ui
