/*
 * Draws contact, group, account and flag pictures against a temporary cache folder and compares
 * single pixels with the expected colours. The fixture sets up one account, writes avatar files
 * where the drawing code looks for them and records each avatar request instead of fetching
 * anything. Avatars are decoded apart from the draw, so a first draw shows a placeholder. Only
 * after the decodes are waited for and the main queue is pumped does a second draw show the
 * avatar. The icon() helpers carry out those steps, and one test goes through them by hand to see
 * the placeholder.
 */
#include "tests/support/TestApplication.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/common/AnimatedImage.h"
#include "ui/common/AvatarPictureCache.h"
#include "ui/common/ContactIcons.h"
#include "ui/common/GifImage.h"
#include "ui/common/GroupIcons.h"
#include "ui/common/IconCanvas.h"
#include "ui/common/LocationIcons.h"
#include "ui/common/ServiceIcons.h"

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "platform/foundation/Paths.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QImage halves(int width, int height, QColor first, QColor second) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The split runs across the longer side. A square counts as tall and is split into top
            // and bottom, so the square pictures below pass the same colour twice.
            const bool firstHalf = width > height ? x < width / 2 : y < height / 2;
            image.setPixelColor(x, y, firstHalf ? first : second);
        }
    }
    return image;
}

bool isGrey(const QColor& colour) {
    // Alpha is not looked at, so a fully transparent black pixel counts as grey too.
    return colour.red() == colour.green() && colour.green() == colour.blue();
}

// Holds everything a drawing test needs and releases it at the end. Contacts and groups made
// through the helpers belong to the fixture, so tests must not release them.
class IconsTest : public qvtest::StoreFixture {
protected:
    IconsTest() {
        qvtest::testApplication<QGuiApplication>();
        // This comes before the account is made, so that paths worked out from here on lie in the
        // temporary folder.
        platform::Paths::SetRootOverride(folder_.path());
        mine_ = api::VX_GetMyService();
        VX_SERVICEDATA account{};
        account.uFlags = VX_SERVICEDATA::kUserName;
        account.szUserName = "demo";
        api::VX_UpdateService(mine_, &account);
        // Reads the account back to get its hash, which is part of the path of the avatar files
        // written by cacheAvatar().
        api::VX_GetServiceInfo(mine_, &account);
        hash_ = account.szHash;
        api::VX_RegisterFunction("Connection/GetQuorvaneAvatar", &IconsTest::onAvatarRequest, this);
    }
    ~IconsTest() override {
        // Contacts and groups refer to the account, so they are released before it. The request
        // handler holds a pointer to this object and must be gone before the object is.
        for (Q::Contact* contact : contacts_) {
            api::VX_ReleaseContact(contact);
        }
        for (Q::Group* group : groups_) {
            api::VX_ReleaseGroup(group);
        }
        api::VX_UnregisterFunction("Connection/GetQuorvaneAvatar");
        api::VX_ReleaseService(mine_);
        platform::Paths::SetRootOverride({});
    }

    Q::Contact* contact(int status, int device, int avatarId = 0) {
        VX_CONTACTDATA record{};
        // The flags say which fields of the record are filled in, so a new field here needs its
        // flag as well. The fixed id 2001 is also the cache name that the tests pass to
        // cacheAvatar().
        record.uFlags = VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService |
                        VX_CONTACTDATA::kOnlineStatus | VX_CONTACTDATA::kDeviceType |
                        VX_CONTACTDATA::kAvatarId | VX_CONTACTDATA::kUsername;
        record.contactId = 2001;
        record.hService = mine_;
        record.szUsername = "alice";
        record.nOnlineStatus = status;
        record.nDeviceType = device;
        record.newAvatarId = avatarId;
        contacts_.push_back(api::VX_CreateContact(&record));
        return contacts_.back();
    }

    Q::Group* group(int avatarId) {
        VX_GROUPDATA record{};
        record.uFlags = VX_GROUPDATA::kGroupId | VX_GROUPDATA::kService | VX_GROUPDATA::kAvatarId;
        // Leads to the cache name "group7001".
        record.groupId = 7001;
        record.hService = mine_;
        record.avatarId = avatarId;
        groups_.push_back(api::VX_CreateGroup(&record));
        return groups_.back();
    }

    // Puts an avatar file and its side file in the cache.
    void cacheAvatar(const std::string& cacheName, const QByteArray& picture, const char* id,
                     bool isGroup) {
        const std::string path = api::AvatarCachePath(hash_, cacheName);
        // A failed assertion leaves only this helper. The test itself goes on and then fails on
        // its pixels.
        ASSERT_FALSE(path.empty());
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(picture);
        // Closing writes out buffered data, so the picture is complete on disk before a decode
        // reads it.
        file.close();
        // The side file holds the id of the cached avatar as text. If it equals the contact's or
        // group's avatar id, the file is up to date and no request is made.
        QFile side(QString::fromStdString(path + (isGroup ? ".group" : ".user")));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.write(id);
    }

    static QByteArray png(const QImage& image) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return data;
    }

    static std::size_t onAvatarRequest(void* context, void* argument) {
        const auto* request = static_cast<api::AvatarFetchRequest*>(argument);
        // The context is the fixture pointer given at registration. The request is only noted and
        // no file is written, so an out-of-date avatar stays out of date for the whole test.
        static_cast<IconsTest*>(context)->requests_.push_back({request->avatarId, request->size});
        return 1;
    }

    // The picture once its avatar, if any, has been decoded.
    ui::AnimatedImage icon(Q::Contact* contact, int size, bool disableStatus = false) {
        bool awaiting = false;
        ui::AnimatedImage picture = ui::ContactIcons::contactIcon(
            contact, size, disableStatus, pictures_, ui::ContactIcons::Motion::Moving, &awaiting);
        if (!awaiting) {
            return picture;
        }
        // The decode must finish first, and the pump then runs what it has queued for the main
        // thread. Because of the second draw, one call of this helper can make the same avatar
        // request twice.
        pictures_.waitForDecodes();
        main_.pump();
        return ui::ContactIcons::contactIcon(contact, size, disableStatus, pictures_,
                                             ui::ContactIcons::Motion::Moving);
    }
    QImage icon(Q::Group* group, int size) {
        bool awaiting = false;
        QImage picture = ui::GroupIcons::groupIcon(group, size, pictures_, &awaiting);
        if (!awaiting) {
            return picture;
        }
        pictures_.waitForDecodes();
        main_.pump();
        return ui::GroupIcons::groupIcon(group, size, pictures_);
    }

    // Members are destroyed in reverse order, so the picture cache goes before the queue and its
    // binding. Keep the queue in front of both.
    qvtest::PumpableMainQueue main_;
    qvtest::ScopedMainQueue bound_{main_};
    ui::AvatarPictureCache pictures_;
    qvtest::TempFolder folder_{"qv-icons"};
    ServiceHandle* mine_ = nullptr;
    std::string hash_;
    std::vector<Q::Contact*> contacts_;
    std::vector<Q::Group*> groups_;
    // Avatar id and asked size of each request, in the order they came.
    std::vector<std::pair<int, int>> requests_;
};

TEST_F(IconsTest, WithoutAvatarsAnOnlineContactIsItsDevicePicture) {
    api::VX_SetSettingInt("Display/ShowAvatars", 0);
    // Status 1 has no overlay and device 4 has its own picture. Image equality covers size and
    // pixels, so the picture must come through untouched.
    const ui::AnimatedImage plain = icon(contact(1, 4), 44);
    EXPECT_EQ(plain.frame(0), ui::IconCanvas::named("contact_44px_Mac.png"));
}

TEST_F(IconsTest, AnAwayContactGetsTheOverlayAtTheTopRight) {
    api::VX_SetSettingInt("Display/ShowAvatars", 0);
    // Status 2 brings the overlay, so the result is a newly composed 44 x 44 square instead of the
    // bare device picture.
    const QImage composed = icon(contact(2, 4), 44).frame(0);
    ASSERT_EQ(composed.size(), QSize(44, 44));
    const QImage overlay = ui::IconCanvas::named("contact_44px_Away.png");
    ASSERT_EQ(overlay.size(), QSize(14, 14));
    // The overlay's middle lands at (44 - 14 - 2 + 7, 7).
    EXPECT_EQ(composed.pixelColor(35, 7).rgb(), overlay.pixelColor(7, 7).rgb());
}

TEST_F(IconsTest, OfflineContactsAreGreyUnlessStatusIsDisabled) {
    Q::Contact* offline = contact(0, 4);
    const QImage grey = icon(offline, 44).frame(0);
    // Status 0 selects the generic picture although the device is 4.
    const QImage plain = ui::IconCanvas::named("contact_44px_Online.png");
    EXPECT_TRUE(isGrey(grey.pixelColor(22, 4)));
    const QImage colour = icon(offline, 44, true).frame(0);
    EXPECT_EQ(colour.pixelColor(22, 4), plain.pixelColor(22, 4));
    // Shows that the sampled pixel has a colour to lose. If the picture were grey there anyway,
    // the first check would prove nothing.
    EXPECT_FALSE(isGrey(colour.pixelColor(22, 4)));
}

TEST_F(IconsTest, AvatarsFillTheSquareKeepingTheirShape) {
    cacheAvatar("2001", png(halves(100, 50, Qt::red, Qt::blue)), "18", false);
    // The avatar id 18 matches the side file, which is why no request is expected below.
    Q::Contact* online = contact(1, 4, 18);
    const QImage picture = icon(online, 44).frame(0);
    // Drawn into (-22, 0, 88, 44): the picture's middle is the square's middle.
    EXPECT_EQ(picture.pixelColor(10, 22), QColor(Qt::red));
    // Column 34 comes from (34 + 22) / 0.88, about 64, in the blue half. Column 10 comes from
    // about 36, in the red half.
    EXPECT_EQ(picture.pixelColor(34, 22), QColor(Qt::blue));
    EXPECT_TRUE(requests_.empty());
    // The file made the contact one with an avatar.
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(online, &record);
    EXPECT_TRUE(record.bHasAvatar);
}

TEST_F(IconsTest, AnOfflineAvatarIsPaledThenGreyed) {
    cacheAvatar("2001", png(halves(50, 50, Qt::red, Qt::red)), "18", false);
    const QImage picture = icon(contact(0, 4, 18), 44).frame(0);
    // The order of the two steps shows in the value: red turned to grey without being paled first
    // would be about 76, far outside the margin.
    const QColor pixel = picture.pixelColor(22, 22);
    EXPECT_TRUE(isGrey(pixel));
    // Red (255, 0, 0) paled halfway to white is (255, 128, 128), whose grey is 165.
    EXPECT_NEAR(pixel.red(), 165, 2);
}

TEST_F(IconsTest, AnOutOfDateAvatarIsShownWhileANewOneIsAskedFor) {
    cacheAvatar("group7001", png(halves(40, 40, Qt::green, Qt::green)), "17", true);
    // The group has avatar 18 but the side file says 17. The old picture is still drawn while the
    // request goes out.
    const QImage shown = icon(group(18), 44);
    ASSERT_FALSE(requests_.empty());
    // Looks at the first request only, since the helper may have drawn twice. The size asked for
    // is 52, not the 44 being drawn.
    EXPECT_EQ(requests_.front(), std::make_pair(18, 52));
    EXPECT_EQ(shown.pixelColor(22, 22), QColor(Qt::green));
    // Asked again on every draw while the side file is behind.
    const std::size_t asked = requests_.size();
    (void)ui::GroupIcons::groupIcon(groups_.back(), 44, pictures_);
    // This counts from a stored number and draws directly, without the helper, so that exactly one
    // draw adds exactly one request.
    EXPECT_EQ(requests_.size(), asked + 1);
}

TEST_F(IconsTest, AGroupWithoutAvatarIsTheGroupPicture) {
    // Avatar id 0 means there is nothing to fetch, so the stock picture comes back unchanged and
    // no request is made.
    EXPECT_EQ(icon(group(0), 44), ui::IconCanvas::named("44px_Group.png"));
    EXPECT_TRUE(requests_.empty());
}

TEST_F(IconsTest, AnimatedAvatarsKeepMovingOnlyWithoutOverlay) {
    ui::AnimatedImage moving(
        {{halves(60, 60, Qt::red, Qt::red), 100}, {halves(60, 60, Qt::blue, Qt::blue), 100}});
    cacheAvatar("2001", ui::GifImage::GIFRepresentation(moving), "18", false);
    const ui::AnimatedImage online = icon(contact(1, 4, 18), 44);
    // Status 1 has no overlay, so both frames are kept, each scaled to 44 x 44.
    EXPECT_TRUE(online.isAnimated());
    EXPECT_EQ(online.size(), QSizeF(44, 44));
    const ui::AnimatedImage busy = icon(contact(5, 4, 18), 44);
    // Status 5 puts an overlay on the picture, and the result is composed into a single still
    // frame.
    EXPECT_FALSE(busy.isAnimated());
    EXPECT_EQ(busy.frame(0).size(), QSize(44, 44));
}

TEST_F(IconsTest, FromTheDecodedPicturesTheAvatarFollowsItsPlaceholder) {
    ui::AvatarPictureCache& pictures = pictures_;
    cacheAvatar("2001", png(halves(100, 50, Qt::red, Qt::blue)), "18", false);
    cacheAvatar("group7001", png(halves(40, 40, Qt::green, Qt::green)), "19", true);
    Q::Contact* online = contact(1, 4, 18);
    Q::Group* members = group(19);

    // Until the pictures are decoded: the pictures of a contact and a group without avatar.
    const QImage waiting = ui::ContactIcons::contactIcon(online, 44, false, pictures).frame(0);
    ASSERT_EQ(waiting.size(), QSize(44, 44));
    const QImage device = ui::IconCanvas::named("contact_44px_Mac.png");
    // The placeholder is a 44 x 44 square while the device picture may have another size, so the
    // two are compared at their centres.
    EXPECT_EQ(waiting.pixelColor(22, 22),
              device.pixelColor(device.width() / 2, device.height() / 2));
    EXPECT_EQ(ui::GroupIcons::groupIcon(members, 44, pictures),
              ui::IconCanvas::named("44px_Group.png"));

    // Both steps are needed before drawing again: the first lets the decodes end, the second
    // delivers their results.
    pictures.waitForDecodes();
    main_.pump();
    // Then as the pictures drawn from the files.
    const QImage avatar = ui::ContactIcons::contactIcon(online, 44, false, pictures).frame(0);
    EXPECT_EQ(avatar.pixelColor(10, 22), QColor(Qt::red));
    EXPECT_EQ(avatar.pixelColor(34, 22), QColor(Qt::blue));
    EXPECT_EQ(ui::GroupIcons::groupIcon(members, 44, pictures).pixelColor(22, 22),
              QColor(Qt::green));
    // Both side files match their ids, so neither the placeholder draws nor the later ones ask for
    // an avatar.
    EXPECT_TRUE(requests_.empty());
}

TEST_F(IconsTest, AccountPictures) {
    EXPECT_EQ(ui::ServiceIcons::serviceIconResource(mine_), "bridge_38px_Quorvane.png");
    // Offline: centred on the square and grey.
    const QImage offline = ui::ServiceIcons::serviceIcon(mine_, 44);
    ASSERT_EQ(offline.size(), QSize(44, 44));
    // A 38-point picture centred in 44 leaves a margin of 3, so (1, 1) lies outside it and must
    // stay transparent.
    EXPECT_EQ(offline.pixelColor(1, 1).alpha(), 0);
    EXPECT_TRUE(isGrey(offline.pixelColor(22, 22)));
    VX_SERVICEDATA online{};
    // Sets the current and the wanted status together, so that the account counts as online.
    online.uFlags = VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kDesiredOnlineStatus;
    online.nOnlineStatus = 1;
    online.nDesiredOnlineStatus = 1;
    api::VX_UpdateService(mine_, &online);
    // Online, the picture is returned as it is, neither placed on a square nor made grey.
    EXPECT_EQ(ui::ServiceIcons::serviceIcon(mine_, 44),
              ui::IconCanvas::named("bridge_38px_Quorvane.png"));
}

TEST_F(IconsTest, FlagsAreCutFromTheStrip) {
    // Flags share the height of 11 but differ in width, so the strip cannot be cut into equal
    // steps.
    EXPECT_EQ(ui::LocationIcons::flagImage("CH").size(), QSize(11, 11));
    EXPECT_EQ(ui::LocationIcons::flagImage("NP").size(), QSize(9, 11));
    EXPECT_EQ(ui::LocationIcons::flagImage("DE").size(), QSize(16, 11));
    // An unknown code and a null pointer both give a null image, which callers can test for.
    EXPECT_TRUE(ui::LocationIcons::flagImage("XX").isNull());
    EXPECT_TRUE(ui::LocationIcons::flagImage(nullptr).isNull());
}

} // namespace
