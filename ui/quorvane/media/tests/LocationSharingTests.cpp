/*
 * Drives the location sheet through a fake view, fake position sources and a recording delegate.
 * Presenting the sheet starts a source; a position pushed into it reveals the map and, once the
 * user's own contact is known, places the marker that enables sending. Send then hands the
 * delegate a map link, while Cancel only closes the sheet, and both stop the device. Two further
 * tests cover the look of contact markers and the reference a marker holds on its contact.
 */
#include "ui/quorvane/media/LocationSharingController.h"

#include "core/api/ApiContacts.h"
#include "core/api/Contact.h"
#include "platform/location/FakePositionSource.h"
#include "tests/support/core/ApiObjectsFixture.h"
#include "tests/support/ui/LocationSharingFakes.h"
#include "ui/common/ServiceHosts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using media::LocationSharingController;
using platform::location::FakePositionSources;

// The sheet on a fake window and fake position sources; the user's own contact, once the
// test makes it, is "Alice".
class LocationSharingTest : public qvtest::ApiObjectsFixture {
protected:
    // The delegate is set and the sheet woken here, so each test starts from a sheet that is ready
    // but not yet presented.
    LocationSharingTest() {
        sheet_.setDelegate(&delegate_);
        sheet_.awakeFromNib();
    }

    // Makes the contact that the fixture calls the user's own. A test that skips this call runs
    // with that contact unknown; the flags limit the update to the nickname.
    void meAs(const char* nickname) {
        me = makeContact(2001);
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kNickname;
        record.szNickname = nickname;
        api::VX_UpdateContact(me, &record, true);
    }

    // Valid only after the sheet has been presented, because no source exists before then.
    [[nodiscard]] platform::location::FakePositionSource& device() const {
        return *sources_.last();
    }

    void present() { sheet_.presentModalForWindow(&chatWindow_); }

    // Builds the expected payload. The host is looked up rather than written out, so the test
    // follows the configured one, and the label in the link is fixed text, not the contact's
    // nickname.
    static std::string link(const char* coordinates) {
        return "http://" + ui::ServiceHosts::mapWebHost().toStdString() +
               "/?q=Quorvane%20Contact@" + coordinates + "&z=17";
    }

    // Only its address matters: it stands for the window that the sheet is attached to.
    const int chatWindow_ = 0;
    FakePositionSources sources_;
    mediatest::FakeLocationSharingView view_;
    mediatest::RecordingLocationDelegate delegate_;
    // Declared last because it is built on the view and sources above, and is therefore destroyed
    // before them.
    LocationSharingController sheet_{view_, &sources_};
};

TEST_F(LocationSharingTest, TheSheetScansUntilAPositionAndAsksForTheBestFixes) {
    EXPECT_EQ(view_.label, QStringLiteral("Scanning for local information..."));
    EXPECT_FALSE(view_.labelHidden);
    EXPECT_TRUE(view_.mapHidden);
    EXPECT_FALSE(view_.sendEnabled);
    EXPECT_EQ(sources_.madeCount(), 0) << "the device is asked only when the sheet shows";

    present();
    // One call in the log also shows that the sheet is begun once.
    EXPECT_EQ(view_.calls, std::vector<std::string>{"beginSheet"});
    EXPECT_EQ(view_.sheetWindow, &chatWindow_);
    ASSERT_EQ(sources_.madeCount(), 1);
    EXPECT_TRUE(device().updating());
    EXPECT_EQ(device().desiredAccuracy(), platform::location::kAccuracyBest);
    EXPECT_EQ(device().distanceFilter(), 25.0);
}

TEST_F(LocationSharingTest, SendStaysDisabledAndSendsNothingUntilTheOwnMarkerStands) {
    present();
    // No position yet: nothing to send.
    sheet_.sendButtonClicked();
    // Clicking is tried although the button is disabled, so the controller itself has to refuse;
    // the sheet stays open.
    EXPECT_TRUE(delegate_.composed.empty());
    EXPECT_TRUE(view_.sheetShown);

    // A position, but the user's own contact is not known: no marker, so still nothing.
    device().push(51.5, -0.25, 10.0);
    // Any usable position reveals the map, even when no marker can be placed on it.
    EXPECT_FALSE(view_.mapHidden);
    EXPECT_TRUE(view_.markers.empty());
    EXPECT_FALSE(view_.sendEnabled);
    sheet_.sendButtonClicked();
    EXPECT_TRUE(delegate_.composed.empty());

    // Fixes that name no place are not positions.
    meAs("Alice");
    // The contact is known from here on, so only the fixes can hold the marker back: the point
    // 0,0, a latitude that is not a number, and one above 90. Learning the contact does not place
    // a marker for the earlier position either.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [latitude, longitude] :
         std::vector<std::pair<double, double>>{{0.0, 0.0}, {nan, 2.0}, {91.0, 2.0}}) {
        device().push(latitude, longitude, 10.0);
    }
    EXPECT_TRUE(view_.markers.empty());
    EXPECT_FALSE(view_.sendEnabled);

    // The first usable fix after the contact became known places the marker and enables Send
    // together.
    device().push(48.858370, 2.294481, 65.0);
    ASSERT_EQ(view_.markers.size(), 1U);
    EXPECT_TRUE(view_.sendEnabled);
}

TEST_F(LocationSharingTest, TheOwnMarkerFollowsTheDevice) {
    meAs("Alice");
    present();
    device().push(51.5, -0.25, 65.0);
    ASSERT_EQ(view_.markers.size(), 1U);
    EXPECT_EQ(view_.markers[0].title, QStringLiteral("Alice"));
    EXPECT_EQ(view_.markers[0].accuracy, 65.0);
    // The view is told to select the marker by its index, here the first and only one.
    EXPECT_EQ(view_.selected, 0);
    EXPECT_EQ(view_.centreLatitude, 51.5);
    EXPECT_EQ(view_.centreLongitude, -0.25);
    EXPECT_TRUE(view_.labelHidden);
    EXPECT_FALSE(view_.mapHidden);
    ASSERT_EQ(sheet_.annotations().size(), 1U);
    // The annotation refers to the contact object itself, not just to its nickname.
    EXPECT_EQ(sheet_.annotations()[0]->pContactable(), me);

    // A second position moves the marker; no second one appears.
    device().push(51.6, -0.30, 65.0);
    ASSERT_EQ(view_.markers.size(), 1U);
    EXPECT_EQ(view_.markers[0].latitude, 51.6);
    EXPECT_EQ(view_.markers[0].longitude, -0.30);
    EXPECT_EQ(view_.centreLatitude, 51.6);
    EXPECT_EQ(sheet_.annotations().size(), 1U);
}

TEST_F(LocationSharingTest, SendHandsOverALocationLinkAndClosesTheSheet) {
    meAs("Alice");
    present();
    device().push(51.5, -0.25, 10.0);
    sheet_.sendButtonClicked();

    ASSERT_EQ(delegate_.composed.size(), 1U);
    const mediatest::RecordingLocationDelegate::Composed& sent = delegate_.composed[0];
    EXPECT_EQ(sent.type, "text/loc_link");
    // Coordinates are written with six decimals, so 51.5 becomes 51.500000 and -0.25 becomes
    // -0.250000.
    EXPECT_EQ(sent.payload.toStdString(), link("51.500000,-0.250000"));
    EXPECT_TRUE(sent.complete);
    EXPECT_NE(sent.correlationId, 0);
    EXPECT_FALSE(view_.sheetShown);
    // Sending must stop the device as cancelling does, or it would go on running behind a closed
    // sheet.
    EXPECT_FALSE(device().updating());
}

TEST_F(LocationSharingTest, CancelStopsTheDeviceAndPresentingAgainKeepsTheMarker) {
    meAs("Alice");
    present();
    device().push(-33.856784, 151.215297, 10.0);
    sheet_.cancelButtonClicked();
    EXPECT_FALSE(view_.sheetShown);
    EXPECT_FALSE(device().updating());
    EXPECT_TRUE(delegate_.composed.empty());

    // Ground that loads after the sheet closed does not start the device again.
    sheet_.mapViewDidFinishLoadingMap();
    EXPECT_FALSE(device().updating());

    present();
    EXPECT_EQ(sources_.madeCount(), 1) << "the sheet keeps its source";
    EXPECT_TRUE(device().updating());
    // The count is 1 from the first presentation and 2 from this one; the map that loaded while
    // the sheet was closed added nothing.
    EXPECT_EQ(device().startCount(), 2);
    EXPECT_TRUE(view_.sendEnabled) << "the marker stayed on the map";
    sheet_.mapViewDidFinishLoadingMap();
    // While the sheet is shown, a loaded map starts the device again, which takes the count to 3.
    EXPECT_EQ(device().startCount(), 3);

    // No position arrived since the sheet was presented again, so the link has to come from the
    // marker that was kept.
    sheet_.sendButtonClicked();
    ASSERT_EQ(delegate_.composed.size(), 1U);
    EXPECT_EQ(delegate_.composed[0].payload.toStdString(), link("-33.856784,151.215297"));
}

TEST_F(LocationSharingTest, WithoutLocationServicesTheSheetSaysSo) {
    meAs("Alice");
    present();
    // An error before any position replaces the scanning text and leaves the map hidden.
    device().pushError(platform::location::PositionError::AccessDenied);
    EXPECT_EQ(view_.label, QStringLiteral("Location Services are not available."));
    EXPECT_FALSE(view_.labelHidden);
    EXPECT_TRUE(view_.mapHidden);
    EXPECT_FALSE(view_.sendEnabled);

    // A device without any location service fails at once instead of scanning for ever.
    FakePositionSources none;
    none.setServicesEnabled(false);
    mediatest::FakeLocationSharingView view;
    LocationSharingController sheet(view, &none);
    sheet.awakeFromNib();
    // Nothing is pushed into a source here: presenting alone must notice that the services are
    // off.
    sheet.presentModalForWindow(&chatWindow_);
    EXPECT_EQ(view.label, QStringLiteral("Location Services are not available."));
    EXPECT_TRUE(view.mapHidden);
}

TEST_F(LocationSharingTest, ContactMarkersGetTheBlueMarkerWithACallout) {
    meAs("Alice");
    media::QuorvaneContactMarker contact(me);
    // The controller picks the view by the kind of marker: a contact marker gets one with an image
    // and a callout, a plain marker gets none and the map falls back to its own.
    const auto view = sheet_.viewForAnnotation(contact);
    ASSERT_TRUE(view.has_value());
    EXPECT_STREQ(media::QuorvaneContactMarkerView::kReuseIdentifier, "QuorvaneContactMarker");
    EXPECT_TRUE(view->canShowCallout);
    EXPECT_EQ(view->calloutOffset, QPointF(0, 0));
    EXPECT_EQ(view->imageUrl.toStdString(),
              "http://" + ui::ServiceHosts::mediaHost().toStdString() +
                  "/client/iphone/_images/_map/map_marker_contact_blue.png");
    const media::QuorvaneMarker plain;
    EXPECT_FALSE(sheet_.viewForAnnotation(plain).has_value()) << "the map's own pin";
}

TEST_F(LocationSharingTest, AMarkerHoldsOneReferenceOfItsContact) {
    meAs("Alice");
    Q::Contact* const other = makeContact(2002);
    // Counts are compared with this starting value because the fixture holds references of its
    // own.
    const int base = me->refCount();
    {
        media::QuorvaneMarker marker;
        marker.setPContactable(me);
        EXPECT_EQ(me->refCount(), base + 1);
        marker.setPContactable(me);
        EXPECT_EQ(me->refCount(), base + 1) << "the same contact again takes nothing";
        // Changing the contact gives back the reference on the old one and takes one on the new.
        marker.setPContactable(other);
        EXPECT_EQ(me->refCount(), base);
        EXPECT_EQ(other->refCount(), base + 1);
    }
    // Leaving the block destroyed the marker, which released its contact. The value was read from
    // the first contact, so this relies on both contacts starting with the same count.
    EXPECT_EQ(other->refCount(), base);
}

} // namespace
