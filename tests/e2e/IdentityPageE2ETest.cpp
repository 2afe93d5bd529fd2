#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "core/client/AvatarRequestQueue.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/quorvane/account/AvatarPreparation.h"
#include "ui/quorvane/account/IdentityPageController.h"
#include "ui/quorvane/media/CameraSource.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

class NoCameras final : public media::CameraSource {
public:
    [[nodiscard]] std::vector<media::CameraDevice> videoInputDevices() const override { return {}; }
    [[nodiscard]] std::unique_ptr<media::CaptureSession>
    startSession(const media::CameraDevice& /*device*/, FrameHandler /*frames*/,
                 QString& error) override {
        error = QStringLiteral("no camera");
        return nullptr;
    }
};

// The page without its widgets: what it shows.
class PageRecord final : public account::IdentityPageView {
public:
    void showNickname(const QString& text) override { nickname = text; }
    void showStatusMessage(const QString& text) override { status = text; }
    void showAvatar(const QImage& image) override { avatar = image; }
    [[nodiscard]] int avatarWellHeight() const override { return 128; }
    [[nodiscard]] bool avatarWellShown() const override { return true; }
    void beginPictureTaker(const QImage& /*input*/, bool /*cameraAvailable*/) override {}

    QString nickname;
    QString status;
    QImage avatar;
};

// A picture the user picks: wider than the server keeps, with soft shades.
QImage pickedPicture() {
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ground(0, 0, 900, 600);
    ground.setColorAt(0, QColor(40, 120, 200));
    ground.setColorAt(1, QColor(250, 200, 90));
    painter.fillRect(image.rect(), ground);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QPointF(450, 300), 160, 160);
    return image;
}

// A picture of one colour as PNG bytes.
std::string pngOf(QColor colour) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The body of a packet as the control channel gives it: "<client id> <escaped text>".
std::string bodyOf(const std::string& expected) {
    const std::string text = ChatServerProcess::unescape(expected.substr(expected.find(' ') + 1));
    const std::size_t end = text.find("\n\n");
    return end == std::string::npos ? std::string() : text.substr(end + 2);
}

// The identity page on the client signed in to the test chat server: what it saves reaches
// the server, and a later sign-in reads it back.
class IdentityPageE2E : public connectiontest::SignedInClient {
protected:
    IdentityPageE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}
    // The page's pictures are decoded on the shared cache's thread: none may still run when
    // the test program's application goes.
    ~IdentityPageE2E() override { ui::AvatarPictureCache::shared().waitForDecodes(); }

    // Alice, with more account options.
    void addAlice(const std::string& options = {}) {
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice status=Out\\x20for\\x20lunch" +
                          options));
    }

    // The avatar id and cache name that the side file of alice's cached picture names.
    [[nodiscard]] static std::string cachedSide(ServiceHandle* own) {
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(own, &record);
        std::string side(64, '\0');
        side.resize(
            api::VX_ReadCachedAvatar(record.szHash, "2001", side.data(), side.size(), true, false));
        return side;
    }

    static void setPresence(ServiceHandle* service, std::int32_t status) {
        (void)api::call<api::commands::SetPresenceStatus>(service, status);
    }

    NoCameras cameras_;
    PageRecord view_;
};

TEST_F(IdentityPageE2E, ANewNicknameAndPictureReachTheServerAndComeBackAtTheNextSignIn) {
    addAlice();
    ASSERT_TRUE(signIn());
    ServiceHandle* const own = api::VX_GetMyService();
    api::VX_ReleaseService(own); // the data store keeps it
    account::IdentityPageController page([own] { return own; }, cameras_);
    page.setView(&view_);

    page.loadIdentity();
    EXPECT_EQ(view_.nickname, "Alice");
    EXPECT_EQ(view_.status, "Out for lunch");
    // No picture of her own yet: the own contact's device picture, the profile's own record
    // having named her and made her this client's device.
    EXPECT_EQ(view_.avatar.size(), QSize(44, 44));

    page.textDidChange(account::IdentityField::Nickname,
                       QString::fromUtf8("Alice \xE2\x98\x85Liddell"));
    page.textDidChange(account::IdentityField::StatusMessage, "Down the rabbit hole");
    const QImage picked = pickedPicture();
    page.pictureTakerDidEnd(account::IdentityPageController::kPictureTakerOK, picked);
    page.saveIdentity();

    const QByteArray prepared = account::AvatarPreparation::prepare(picked);
    ASSERT_TRUE(prepared.startsWith("\x89PNG") || prepared.startsWith("\xFF\xD8"));
    const std::string detail = ok(server.command("EXPECT 5000 CONTACT DETAIL"));
    EXPECT_NE(detail.find("nickname: Alice Liddell\\n"), std::string::npos) << detail;
    EXPECT_NE(detail.find("status: Down the rabbit hole\\n"), std::string::npos) << detail;
    const std::string icon = ok(server.command("EXPECT 5000 ICON"));
    EXPECT_EQ(bodyOf(icon), prepared.toStdString());
    EXPECT_EQ(ok(server.command("IDENTITY alice")),
              "icon=1 picture=" + std::to_string(prepared.size()) +
                  " nick=Alice\\x20Liddell status=Down\\x20the\\x20rabbit\\x20hole");

    // Signed out and in again: the values come from the server's first profile.
    setPresence(own, 0);
    ASSERT_TRUE(pumpUntilState(0));
    VX_SERVICEDATA stale{};
    stale.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kStatusMessage;
    stale.szNickName = "stale";
    stale.szStatusMessage = "stale";
    api::VX_UpdateService(own, &stale);
    setPresence(own, 1);
    ASSERT_TRUE(pumpUntilState(100));
    page.loadIdentity();
    EXPECT_EQ(view_.nickname, "Alice Liddell");
    EXPECT_EQ(view_.status, "Down the rabbit hole");

    // The new picture's id comes with it: the page's picture asks for the server's copy
    // under it, and the server serves the bytes that were sent.
    Q::Contact* const me = api::MyContactOf(own);
    ASSERT_NE(me, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        return me->hasAvatar && cachedSide(own) == std::string("1\0"
                                                               "2001\0",
                                                               7);
    }));
    EXPECT_EQ(me->avatarId, 1);
    page.LoadSelectedAvatar();
    EXPECT_EQ(view_.avatar.pixelColor(64, 64), QColor(Qt::white)); // the picture's middle
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(own, &record);
    std::string cached(static_cast<std::size_t>(prepared.size()) + 10, '\0');
    ASSERT_EQ(
        api::VX_ReadCachedAvatar(record.szHash, "2001", cached.data(), cached.size(), false, false),
        static_cast<std::size_t>(prepared.size()));
    cached.resize(static_cast<std::size_t>(prepared.size()));
    EXPECT_EQ(cached, prepared.toStdString());
    page.setView(nullptr);
}

TEST_F(IdentityPageE2E, TheOwnPictureShowsWhenItArrivesAndASavedOneReplacesItAtOnce) {
    addAlice(" icon=7");
    ok(server.command("AVATAR 2001 " + ChatServerProcess::escape(pngOf(Qt::red))));
    ASSERT_TRUE(signIn());
    ServiceHandle* const own = api::VX_GetMyService();
    api::VX_ReleaseService(own); // the data store keeps it
    Q::Contact* const me = api::MyContactOf(own);
    ASSERT_NE(me, nullptr);
    ASSERT_FALSE(me->hasAvatar); // nothing has drawn the own picture yet

    // The first page asks for the picture; the well shows it once it arrives.
    account::IdentityPageController page([own] { return own; }, cameras_);
    page.setView(&view_);
    page.loadIdentity();
    EXPECT_NE(view_.avatar.pixelColor(64, 64), QColor(Qt::red));
    ASSERT_TRUE(pumpUntil([&] { return me->hasAvatar; }));
    // Pictures are decoded away from the main thread.
    EXPECT_TRUE(pumpUntil([&] { return view_.avatar.pixelColor(64, 64) == QColor(Qt::red); }));

    // A new picture, saved: a page opened afterwards shows it, not the old one.
    QImage blue(300, 300, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    page.pictureTakerDidEnd(account::IdentityPageController::kPictureTakerOK, blue);
    ASSERT_TRUE(page.saveIdentity());
    const QByteArray prepared = account::AvatarPreparation::prepare(blue);
    EXPECT_EQ(bodyOf(ok(server.command("EXPECT 5000 ICON"))), prepared.toStdString());
    PageRecord reopenedView;
    account::IdentityPageController reopened([own] { return own; }, cameras_);
    reopened.setView(&reopenedView);
    reopened.loadIdentity();
    EXPECT_TRUE(
        pumpUntil([&] { return reopenedView.avatar.pixelColor(64, 64) == QColor(Qt::blue); }));

    // The server's new avatar id reaches the own contact, and the open page fetches the
    // server's copy under it (once the pause after the first picture is over).
    AvatarRequestQueue& queue = VexilonClient::Instance()->AvatarRequests();
    ASSERT_TRUE(pumpUntil([&] { return queue.WaitingCount() + queue.InFlightCount() == 1; }));
    timers_.advance(AvatarRequestQueue::kPauseMs);
    ASSERT_TRUE(pumpUntil([&] {
        return queue.WaitingCount() == 0 && queue.InFlightCount() == 0 && me->avatarId == 8;
    }));
    EXPECT_EQ(cachedSide(own), std::string("8\0"
                                           "2001\0",
                                           7));
    EXPECT_TRUE(me->hasAvatar);
    EXPECT_TRUE(
        pumpUntil([&] { return reopenedView.avatar.pixelColor(64, 64) == QColor(Qt::blue); }));
    // The page that saved keeps the user's own picture as it was put in.
    EXPECT_EQ(view_.avatar.size(), QSize(300, 300));
    reopened.setView(nullptr);
    page.setView(nullptr);
}

} // namespace
