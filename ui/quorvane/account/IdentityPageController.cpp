/*
 * Keeps the nickname, status message and picture that a user edits, filling them from the account
 * and sending them back on save. loadIdentity reads the two texts, subscribes to contact changes
 * and draws the picture through LoadSelectedAvatar, which runs again when the user's own contact
 * changes or a pending picture is ready. identityNewAvatarImage_ decides who owns the well: while
 * it is false the well follows the account, and once setAvatar raises it the user's choice stays
 * and saveIdentity sends it. The view may be unset, so the members hold the state and the view is
 * only told of it.
 */
#include "ui/quorvane/account/IdentityPageController.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/CommandRecords.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/Records.h"
#include "support/logging/VxLog.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/VXString.h"
#include "ui/quorvane/account/AccountConnection.h"
#include "ui/quorvane/media/CameraSource.h"

#include <utility>

namespace account {

namespace {

// The well's picture while the client does not know the user's own contact.
constexpr const char* kPersonPicture = "contact_person.png";
// The well's height when there is no page to ask.
constexpr int kDefaultWellHeight = 128;

} // namespace

IdentityPageController::IdentityPageController(std::function<ServiceHandle*()> service,
                                               media::CameraSource& cameras,
                                               const AvatarEncoder* encoder,
                                               ui::AvatarPictureCache& pictures)
    : service_(std::move(service)), cameras_(cameras), encoder_(encoder), pictures_(pictures) {}

void IdentityPageController::identityAwakeFromNib() {
    // The page hands every edit of its two fields to textDidChange from the moment it is
    // built, so there is nothing more to subscribe to here.
}

void IdentityPageController::loadIdentity() {
    // This is the one place that lowers the flag, so a reload drops an unsaved picture and lets
    // the well follow the account again.
    identityNewAvatarImage_ = false;
    // The braces zero the record, so that without a service the names read below are still defined
    // values.
    VX_SERVICEDATA record{};
    if (ServiceHandle* const service = service_ ? service_() : nullptr) {
        api::VX_GetServiceInfo(service, &record);
    }
    nickname_ = ui::VXString::stringWithOptionalUTF8String(record.szNickName);
    statusMessage_ = ui::VXString::stringWithOptionalUTF8String(record.szStatusMessage);
    if (view_ != nullptr) {
        view_->showNickname(nickname_);
        view_->showStatusMessage(statusMessage_);
    }
    // The user's picture may not be in the avatar cache yet: the contact changes when it
    // comes, and the well follows.
    if (!contactChanges_) {
        // The page may be loaded many times; the test above keeps a second load from adding a
        // second handler.
        contactChanges_ = api::subscribe<api::events::ContactChanged>(
            this, &IdentityPageController::contactChanged);
    }
    LoadSelectedAvatar();
}

// The event can concern any contact, so the user's own one is looked up anew each time and
// compared by address. Once the user has put in or cleared a picture, the event is ignored.
void IdentityPageController::contactChanged(Q::Contactable* contact) {
    if (identityNewAvatarImage_ || contact == nullptr) {
        return;
    }
    ServiceHandle* const service = service_ ? service_() : nullptr;
    Q::Contact* const me = service != nullptr ? api::MyContactOf(service) : nullptr;
    if (me != nullptr && contact == static_cast<Q::Contactable*>(me)) {
        LoadSelectedAvatar();
    }
}

void IdentityPageController::LoadSelectedAvatar() {
    ServiceHandle* const service = service_ ? service_() : nullptr;
    Q::Contact* const me = service != nullptr ? api::MyContactOf(service) : nullptr;
    if (me != nullptr) {
        const int height = view_ != nullptr ? view_->avatarWellHeight() : kDefaultWellHeight;
        bool awaiting = false;
        avatar_ = ui::ContactIcons::contactIcon(me, height, true, pictures_,
                                                ui::ContactIcons::Motion::Still, &awaiting)
                      .frame(0);
        // One listener at most is held: it is dropped when nothing is pending, and a repeated call
        // while a picture is still pending keeps the existing one.
        if (!awaiting) {
            avatarReady_.reset();
        } else if (avatarReady_ == nullptr) {
            avatarReady_ = pictures_.onPictureReady([this] {
                // The user may have chosen a picture in the meantime. Drawing the account's
                // picture now would replace avatar_, which is what saveIdentity sends.
                if (!identityNewAvatarImage_) {
                    LoadSelectedAvatar();
                }
            });
        }
    } else {
        avatar_ = ui::ImageUtilities::imageNamed(QString::fromLatin1(kPersonPicture), false);
    }
    if (view_ != nullptr) {
        view_->showAvatar(avatar_);
    }
}

// Restricted characters go first so that they do not use up the byte limit. With 130 ASCII
// characters, 5 of them restricted, stripping leaves 125 and nothing is cut; cutting first would
// lose the last two as well.
QString IdentityPageController::keptFieldText(const QString& text) {
    return ui::VXString::stringByTruncatingToNumberOfBytes(
        ui::VXString::stringByStrippingRestrictedChars(text), kMaxFieldBytes);
}

// The view is written to only when the text had to change, so ordinary typing never resets the
// field. The kept text is returned so that the page can place its cursor.
QString IdentityPageController::textDidChange(IdentityField field, const QString& text) {
    const QString kept = keptFieldText(text);
    if (field == IdentityField::Nickname) {
        nickname_ = kept;
        if (view_ != nullptr && kept != text) {
            view_->showNickname(kept);
        }
    } else {
        statusMessage_ = kept;
        if (view_ != nullptr && kept != text) {
            view_->showStatusMessage(kept);
        }
    }
    return kept;
}

// The result says whether the server takes changes, not whether anything was sent: a missing
// service, an untouched picture and a failed encoding all give true.
bool IdentityPageController::saveIdentity() {
    if (!serverTakesAccountChanges()) {
        return false;
    }
    ServiceHandle* const service = service_ ? service_() : nullptr;
    if (service == nullptr) {
        return true;
    }
    // The request holds bare pointers into these arrays, so they need names that live until the
    // call is done.
    const QByteArray nickname = nickname_.toUtf8();
    const QByteArray status = statusMessage_.toUtf8();
    api::IdentityRequest identity;
    identity.nickname = nickname.constData();
    identity.statusMessage = status.constData();
    (void)api::call<api::commands::SetIdentity>(service, identity);

    // Without a view the well counts as shown, so a new picture is still sent; a page that hides
    // its well sends the texts only.
    const bool wellShown = view_ == nullptr || view_->avatarWellShown();
    if (!identityNewAvatarImage_ || !wellShown) {
        return true;
    }
    // A cleared well has nothing to send.
    const QByteArray bytes = encoder_ != nullptr ? AvatarPreparation::prepare(avatar_, *encoder_)
                                                 : AvatarPreparation::prepare(avatar_);
    if (bytes.isEmpty()) {
        // A picture that yields no bytes could not be encoded, unlike a null one. The texts have
        // already been sent by then.
        if (!avatar_.isNull()) {
            VX_LOG(logging::kLogError, "%s", "The new picture could not be encoded; not sent");
        }
        return true;
    }
    api::SetAvatarRequest avatar;
    avatar.bytes = bytes.constData();
    avatar.length = static_cast<std::int32_t>(bytes.size());
    avatar.group = nullptr;
    (void)api::call<api::commands::SetAvatar>(service, avatar);
    return true;
}

void IdentityPageController::launchPictureTaker() {
    if (view_ != nullptr) {
        view_->beginPictureTaker(avatar_, !cameras_.videoInputDevices().empty());
    }
}

void IdentityPageController::pictureTakerDidEnd(int returnCode, const QImage& output) {
    if (returnCode != kPictureTakerOK) {
        return;
    }
    setAvatar(output);
}

void IdentityPageController::clearIcon() {
    setAvatar(QImage());
}

// The picture taker, a drop and clearing all end here. The flag is raised for a null image too,
// otherwise the next contact change would fill a well that the user had just emptied.
void IdentityPageController::setAvatar(const QImage& image) {
    avatar_ = image;
    identityNewAvatarImage_ = true;
    if (view_ != nullptr) {
        view_->showAvatar(avatar_);
    }
}

} // namespace account
