#pragma once

#include "ui/common/AnimatedImage.h"

#include <QString>

namespace Q {
class Contact;
} // namespace Q

namespace ui {

class AvatarPictureCache;

// The pictures of contacts: avatar or device picture, state overlay, and the paling and
// greying of offline contacts. Stateless; reads the contact through the api layer each time.
class ContactIcons final {
public:
    ContactIcons() = delete;

    // The program's picture name for the contact.
    [[nodiscard]] static QString contactIconResource(Q::Contact* contact);
    // Away, Busy or none (empty) for an online status.
    [[nodiscard]] static QString stateOverlayIconResource(int onlineStatus);

    enum class Motion { Still, Moving };

    // A size x size picture. With disableStatus the picture has no overlay, no paling and no
    // greying. The avatar comes from the decoded pictures: nothing is decoded here, and until
    // the avatar is ready the picture is the one of a contact without avatar and awaiting
    // (when given) says so, so that the caller asks again once the pictures tell that one is
    // ready. Moving gives an animated avatar's own animation of that size.
    [[nodiscard]] static AnimatedImage contactIcon(Q::Contact* contact, int size,
                                                   bool disableStatus, AvatarPictureCache& pictures,
                                                   Motion motion = Motion::Still,
                                                   bool* awaiting = nullptr);

    // The web page that serves a contact's avatar at the size 52.
    [[nodiscard]] static QString contactIdIconURL(long long contactId);
};

} // namespace ui
