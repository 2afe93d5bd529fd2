/*
 * Checks the choices behind contact, group and account icons as plain input and output: numbers
 * and names go in, and picture names, rectangles, flags or cache names come out. No picture is
 * loaded or drawn, so a failure here points at a rule and not at the drawing.
 */
#include "ui/common/IconDecisions.h"

#include <gtest/gtest.h>

namespace {

using ui::IconDecisions;

TEST(IconDecisionsTest, StateOverlays) {
    for (int status : {2, 6, 7, 8, 9}) {
        EXPECT_EQ(IconDecisions::stateOverlayIconResource(status), "contact_44px_Away.png")
            << status;
    }
    for (int status : {4, 5}) {
        EXPECT_EQ(IconDecisions::stateOverlayIconResource(status), "contact_44px_Busy.png")
            << status;
    }
    // An empty name means no overlay. Numbers outside the known range, such as -1, also end here
    // instead of failing.
    for (int status : {0, 1, 3, 10, 100, -1}) {
        EXPECT_TRUE(IconDecisions::stateOverlayIconResource(status).isEmpty()) << status;
    }
}

TEST(IconDecisionsTest, ContactPictureNames) {
    using Inputs = IconDecisions::ContactIconInputs;
    struct Case {
        Inputs inputs;
        const char* name;
    };
    // The rows show the order of the choices. When both flags are true, the service picture wins
    // even over an icon name. Next comes the account's own icon, then the generic picture for
    // status 0 or 100, and only then the device. Devices 9 and 10 fall back to the generic
    // picture. Statuses 2 and 5 leave the device picture as it is, because their overlay is chosen
    // separately.
    const Case cases[] = {
        {{false, true, nullptr, 4, 1}, "contact_44px_Mac.png"},
        {{false, true, nullptr, 1, 2}, "contact_44px_Bot.png"},
        {{false, true, nullptr, 2, 5}, "contact_44px_PC.png"},
        {{false, true, nullptr, 3, 1}, "contact_44px_Mobile.png"},
        {{false, true, nullptr, 5, 1}, "contact_44px_iPhone.png"},
        {{false, true, nullptr, 6, 1}, "contact_44px_iPad.png"},
        {{false, true, nullptr, 7, 1}, "44px_Android.png"},
        {{false, true, nullptr, 9, 1}, "contact_44px_Online.png"},
        {{false, true, nullptr, 10, 1}, "contact_44px_Online.png"},
        // Offline (0 or 100) is the generic picture whatever the device.
        {{false, true, nullptr, 4, 0}, "contact_44px_Online.png"},
        {{false, true, nullptr, 4, 100}, "contact_44px_Online.png"},
        // The account's own icon wins over the device, without its bundle prefix.
        {{false, true, "bundle://bridge_icon.png", 4, 1}, "bridge_icon.png"},
        {{false, true, "plain_icon.png", 4, 0}, "plain_icon.png"},
        // A contact of another account.
        {{true, true, "bundle://x.png", 4, 1}, "contact_44px-service.png"},
        {{true, false, "bundle://x.png", 4, 1}, "x.png"},
        {{true, false, nullptr, 3, 1}, "contact_44px_Mobile.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IconDecisions::contactIconResource(c.inputs), QString::fromLatin1(c.name))
            << c.name;
    }
    // A null name selects the default picture, and the prefix is removed here as well.
    EXPECT_EQ(IconDecisions::serviceIconResource(nullptr), "bridge_38px_Quorvane.png");
    EXPECT_EQ(IconDecisions::serviceIconResource("bundle://mine.png"), "mine.png");
}

TEST(IconDecisionsTest, WhenThePlainPictureIsEnough) {
    // The plain picture needs all three flags to be false. Each flag is tried alone, so that
    // dropping one from the condition would show.
    EXPECT_TRUE(IconDecisions::contactPictureIsPlain(false, false, false));
    EXPECT_FALSE(IconDecisions::contactPictureIsPlain(true, false, false));
    EXPECT_FALSE(IconDecisions::contactPictureIsPlain(false, true, false));
    EXPECT_FALSE(IconDecisions::contactPictureIsPlain(false, false, true));
}

TEST(IconDecisionsTest, Placement) {
    // The shorter side decides the scale: 44/50 = 0.88 gives 88 x 44, and half of the extra 44
    // hangs over on each side.
    EXPECT_EQ(IconDecisions::aspectFillRect({100, 50}, 44), QRectF(-22, 0, 88, 44));
    EXPECT_EQ(IconDecisions::aspectFillRect({50, 100}, 44), QRectF(0, -22, 44, 88));
    EXPECT_EQ(IconDecisions::aspectFillRect({60, 60}, 44), QRectF(0, 0, 44, 44));
    EXPECT_EQ(IconDecisions::centredRect({38, 38}, 44), QRectF(3, 3, 38, 38));
    // (44 - 45) / 2 is -0.5, which rounds down to -1 and keeps the picture on whole pixels.
    EXPECT_EQ(IconDecisions::centredRect({45, 45}, 44), QRectF(-1, -1, 45, 45));
    // The overlay touches the top edge and keeps the margin only on the right: 44 - 14 - 2 = 28.
    EXPECT_EQ(IconDecisions::overlayRect({14, 14}, 44, 2), QRectF(28, 0, 14, 14));
}

TEST(IconDecisionsTest, CacheNames) {
    EXPECT_EQ(IconDecisions::contactCacheName(false, 2001, "alice"), "2001");
    EXPECT_EQ(IconDecisions::contactCacheName(true, 2001, "alice"), "alice");
    // The prefix keeps a group apart from a contact with the same number.
    EXPECT_EQ(IconDecisions::groupCacheName(7001), "group7001");
    EXPECT_EQ(IconDecisions::sideFileAvatarId("17"), 17);
    // A line break after the number is accepted, and an empty side file reads as 0.
    EXPECT_EQ(IconDecisions::sideFileAvatarId("18\n"), 18);
    EXPECT_EQ(IconDecisions::sideFileAvatarId(""), 0);
}

} // namespace
