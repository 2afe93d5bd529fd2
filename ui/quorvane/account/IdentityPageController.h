#pragma once

#include "core/api/ScopedSubscription.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/quorvane/account/AccountPages.h"
#include "ui/quorvane/account/AvatarPreparation.h"

#include <QImage>
#include <QString>

#include <functional>

struct ServiceHandle;

namespace media {
class CameraSource;
} // namespace media

namespace Q {
class Contactable;
} // namespace Q

namespace account {

// The two text fields of the identity page.
enum class IdentityField { Nickname, StatusMessage };

// What the identity page's controller asks of its page.
class IdentityPageView {
public:
    virtual ~IdentityPageView() = default;

    virtual void showNickname(const QString& text) = 0;
    virtual void showStatusMessage(const QString& text) = 0;
    // The picture well's picture; a null image empties it.
    virtual void showAvatar(const QImage& image) = 0;
    // The height of the picture well, which the user's own picture is drawn at.
    [[nodiscard]] virtual int avatarWellHeight() const = 0;
    // Whether the picture well is shown on the page at all.
    [[nodiscard]] virtual bool avatarWellShown() const = 0;
    // Opens the picture taker as a sheet on the account window with the well's picture;
    // `cameraAvailable` offers a snapshot from the camera. Its end comes to
    // IdentityPageController::pictureTakerDidEnd.
    virtual void beginPictureTaker(const QImage& input, bool cameraAvailable) = 0;

protected:
    IdentityPageView() = default;
    IdentityPageView(const IdentityPageView&) = default;
    IdentityPageView& operator=(const IdentityPageView&) = default;
};

// The identity page of the account editor: the nickname, the status message and the picture
// that other users see first. It fills them from the account, keeps typed names free of
// restricted characters and within 128 bytes, and sends them with "Service/%p/SetIdentity"
// and, when the user changed the picture, "Service/%p/SetAvatar". Once loaded it follows the
// user's own contact, so that the well shows the user's picture as soon as the avatar cache
// has it, until the user puts in a picture of their own. Main thread only.
class IdentityPageController final : public IdentityPage {
public:
    // Longest nickname and status message, in bytes of UTF-8.
    static constexpr int kMaxFieldBytes = 128;
    // The return code of a picture taker that the user confirmed.
    static constexpr int kPictureTakerOK = 1;

    // `service` gives the account window's account when asked; the cameras, and the encoder
    // when given, must outlive the controller.
    IdentityPageController(std::function<ServiceHandle*()> service, media::CameraSource& cameras,
                           const AvatarEncoder* encoder = nullptr,
                           ui::AvatarPictureCache& pictures = ui::AvatarPictureCache::shared());

    // The page, once it exists; it must outlive the controller or be unset first.
    void setView(IdentityPageView* view) { view_ = view; }

    // IdentityPage.
    void identityAwakeFromNib() override;
    void loadIdentity() override;
    // False, with nothing sent, while the client is not connected.
    bool saveIdentity() override;

    // The user's own picture in the well, without state decoration; the program's person
    // picture while the client does not know the user's contact. It is shown again whenever
    // the contact changes (its picture arrives, say) while the user has not changed it.
    void LoadSelectedAvatar();

    // A field's text after an edit: without restricted characters and cut to 128 bytes of
    // UTF-8 at a character boundary. The page shows the kept text when it differs.
    QString textDidChange(IdentityField field, const QString& text);
    [[nodiscard]] static QString keptFieldText(const QString& text);

    // "Edit Icon…" of the well's menu: the picture taker.
    void editIcon() { launchPictureTaker(); }
    void launchPictureTaker();
    // A confirmed picture taker puts its picture (none when the user cleared it) into the
    // well; a cancelled one changes nothing.
    void pictureTakerDidEnd(int returnCode, const QImage& output);
    // Empties the well.
    void clearIcon();
    // A picture dropped on the well is the user's new picture.
    void avatarDropped(const QImage& image) { setAvatar(image); }

    [[nodiscard]] const QString& nickname() const { return nickname_; }
    [[nodiscard]] const QString& statusMessage() const { return statusMessage_; }
    [[nodiscard]] const QImage& avatar() const { return avatar_; }
    // The user put in, took or cleared a picture since the page was loaded.
    [[nodiscard]] bool identityNewAvatarImage() const { return identityNewAvatarImage_; }

private:
    void setAvatar(const QImage& image);
    void contactChanged(Q::Contactable* contact);

    std::function<ServiceHandle*()> service_;
    media::CameraSource& cameras_;
    const AvatarEncoder* encoder_ = nullptr;
    IdentityPageView* view_ = nullptr;

    QString nickname_;
    QString statusMessage_;
    QImage avatar_;
    bool identityNewAvatarImage_ = false;
    // "contact.changed", from the first load on.
    api::ScopedSubscription contactChanges_;
    ui::AvatarPictureCache& pictures_;
    // While the user's avatar is being decoded: the well follows once it is ready.
    ui::AvatarPictureCache::Listening avatarReady_;
};

} // namespace account
