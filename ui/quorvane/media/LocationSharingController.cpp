/*
 * Drives a sheet that puts a marker for the user's own contact at the device's position and
 * composes a message from it. Updates start when the sheet is presented, and again if the map
 * loads while it is up. A usable fix goes to displayContactAtLocation, which makes or moves the
 * marker and enables sending. Sending hands the message to the delegate and then closes the way
 * cancelling does. The markers, the send state and the position source are kept when the sheet
 * closes.
 */
#include "ui/quorvane/media/LocationSharingController.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Records.h"
#include "platform/location/PositionSource.h"
#include "ui/common/ListedContact.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXFrameworkFunctions.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"

#include <QByteArray>

#include <cmath>

namespace media {

namespace {

// VX_MESSAGEDATA fields of a new location message: its id, type, payload and completeness.
constexpr std::uint32_t kNewMessageFields = 0x71;

// A fix that names no place: coordinates missing or out of range, or exactly 0, 0, which the
// location services give for no fix at all.
bool isPosition(const platform::location::PositionFix& fix) {
    // Comparisons with NaN are false, so the range check below would let a missing coordinate
    // through.
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) {
        return false;
    }
    if (std::abs(fix.latitude) > 90.0 || std::abs(fix.longitude) > 180.0) {
        return false;
    }
    // Only the pair 0, 0 is refused; a place on the equator such as 0, 32.5 still counts.
    return fix.latitude != 0.0 || fix.longitude != 0.0;
}

} // namespace

LocationSharingController::LocationSharingController(
    LocationSharingView& view, platform::location::PositionSourceFactory* sources)
    : view_(view), sources_(sources) {}

LocationSharingController::~LocationSharingController() {
    // The handlers capture this, and annotations_ is destroyed before locationManager_, so a late
    // callback would reach members that are already gone. The source is null if no update was ever
    // asked for.
    if (locationManager_ != nullptr) {
        locationManager_->setUpdateHandler({});
        locationManager_->setErrorHandler({});
    }
}

void LocationSharingController::awakeFromNib() {
    setSendEnabled(false);
    showScanningLabel();
}

void LocationSharingController::showScanningLabel() {
    // The label and the map take turns: where one is shown here, after a fix or after an error,
    // the other is hidden.
    view_.setLabelText(ui::LocalizedString("Scanning for local information..."));
    view_.setLabelHidden(false);
    view_.setMapHidden(true);
}

void LocationSharingController::presentModalForWindow(const void* window) {
    presented_ = true;
    view_.beginSheet(window);
    startUpdatingLocation();
}

platform::location::PositionSource& LocationSharingController::locationManager() {
    if (locationManager_ == nullptr) {
        platform::location::PositionSourceFactory& sources =
            sources_ != nullptr ? *sources_ : platform::location::positionSources();
        locationManager_ = sources.create();
        locationManager_->setDesiredAccuracy(platform::location::kAccuracyBest);
        locationManager_->setDistanceFilter(kDistanceFilter);
        // Both handlers are in place before the source is returned, so no update or error from
        // startUpdates can be missed.
        locationManager_->setUpdateHandler([this](const platform::location::PositionFix& fix) {
            locationManagerDidUpdateToLocation(fix);
        });
        locationManager_->setErrorHandler([this](platform::location::PositionError error) {
            locationManagerDidFailWithError(error);
        });
    }
    return *locationManager_;
}

void LocationSharingController::startUpdatingLocation() {
    platform::location::PositionSource& source = locationManager();
    if (!source.servicesEnabled()) {
        // A device without a location service would leave the sheet scanning for ever.
        locationManagerDidFailWithError(platform::location::PositionError::Closed);
        return;
    }
    source.startUpdates();
}

void LocationSharingController::mapViewDidFinishLoadingMap() {
    // Ground that arrives after the sheet closed must not start the device again.
    if (presented_) {
        startUpdatingLocation();
    }
}

void LocationSharingController::locationManagerDidUpdateToLocation(
    const platform::location::PositionFix& fix) {
    // An unusable fix changes nothing: the sheet keeps showing what it did and waits for the next
    // one.
    if (!isPosition(fix)) {
        return;
    }
    displayContactAtLocation(fix);
    view_.setLabelHidden(true);
    view_.setMapHidden(false);
}

void LocationSharingController::locationManagerDidFailWithError(
    platform::location::PositionError /*error*/) {
    // The marker and the send state are left alone, and a later usable fix brings the map back.
    view_.setLabelText(ui::LocalizedString("Location Services are not available."));
    view_.setMapHidden(true);
    view_.setLabelHidden(false);
}

void LocationSharingController::displayContactAtLocation(
    const platform::location::PositionFix& fix) {
    Q::Contact* const me = ui::VXGetMyHandle();
    if (me == nullptr) {
        return;
    }
    // A negative, zero, infinite or NaN accuracy becomes 0: -1 gives 0, while 65 stays 65.
    const double accuracy = std::isfinite(fix.horizontalAccuracy) && fix.horizontalAccuracy > 0
                                ? fix.horizontalAccuracy
                                : 0.0;
    // Index of the last own marker moved, or -1 while there is none. The same index names the
    // marker in the view, because both lists grow together and in the same order.
    int last = -1;
    for (std::size_t i = 0; i < annotations_.size(); ++i) {
        QuorvaneMarker& marker = *annotations_[i];
        // Other kinds of marker stay where they are; only the user's own follows the device.
        if (dynamic_cast<QuorvaneContactMarker*>(&marker) == nullptr) {
            continue;
        }
        marker.setCoordinate(fix.latitude, fix.longitude);
        view_.updateAnnotation(static_cast<int>(i), marker);
        last = static_cast<int>(i);
    }
    if (last < 0) {
        auto marker = std::make_unique<QuorvaneContactMarker>(me);
        // The user's own contact carries no nickname of its own: the account's is his.
        const VX_CONTACTDATA record = ui::listedContactInfo(me);
        marker->setTitle(QString::fromUtf8(record.szNickname != nullptr ? record.szNickname : ""));
        marker->setCoordinate(fix.latitude, fix.longitude);
        marker->setAccuracy(accuracy);
        // The move leaves marker null, so the view is given the stored object through back(). That
        // object stays at its address when the vector grows.
        annotations_.push_back(std::move(marker));
        last = static_cast<int>(annotations_.size()) - 1;
        view_.addAnnotation(*annotations_.back());
    }
    // Only now is there a position to send.
    setSendEnabled(true);
    // Both paths above leave last on a real marker: the one moved, or the one just added.
    selectAndZoomToAnnotation(last);
}

void LocationSharingController::selectAndZoomToAnnotation(int index) {
    // The negative test comes first, so the cast to an unsigned type only sees valid values.
    if (index < 0 || static_cast<std::size_t>(index) >= annotations_.size()) {
        return;
    }
    const QuorvaneMarker& marker = *annotations_[static_cast<std::size_t>(index)];
    view_.selectAnnotation(index, true);
    view_.setCenterCoordinate(marker.latitude(), marker.longitude(), true);
}

std::optional<QuorvaneContactMarkerView>
LocationSharingController::viewForAnnotation(const QuorvaneMarker& marker) const {
    if (dynamic_cast<const QuorvaneContactMarker*>(&marker) == nullptr) {
        return std::nullopt;
    }
    return QuorvaneContactMarkerView::make();
}

void LocationSharingController::sendButtonClicked() {
    // Nothing is composed and the sheet stays open, even if this is called while the button is
    // disabled.
    if (annotations_.empty()) {
        return;
    }
    // Only displayContactAtLocation adds markers, and only when it finds no own marker, so the
    // first one is the user's.
    const QuorvaneMarker& marker = *annotations_.front();
    // Kept in a local because the record below holds a bare pointer into its bytes, which must
    // live until the message is created.
    const QByteArray payload = chatlog::ChatLogItem_LocationMessage::payloadWithCoordinate(
                                   marker.latitude(), marker.longitude())
                                   .toUtf8();
    VX_MESSAGEDATA record{};
    record.uFlags = kNewMessageFields;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.szType = "text/loc_link";
    record.isComplete = true;
    record.pData = payload.constData();
    record.cbData = static_cast<std::uint64_t>(payload.size());
    Q::Message* const message = api::VX_CreateMessage(&record);
    if (delegate_ != nullptr) {
        delegate_->locationSharingControllerComposedMessage(*this, message);
    }
    // Gives up the reference that creating the message returned. Without a delegate the message is
    // simply dropped, and the sheet closes all the same.
    api::VX_ReleaseMessage(message);
    cancelButtonClicked();
}

void LocationSharingController::cancelButtonClicked() {
    // Tests the member rather than calling locationManager(), which would create a source just to
    // stop it.
    if (locationManager_ != nullptr) {
        locationManager_->stopUpdates();
    }
    presented_ = false;
    view_.endSheet();
}

void LocationSharingController::setSendEnabled(bool enabled) {
    // The flag and the button are set together here, so sendEnabled() agrees with what the view
    // was last told.
    sendEnabled_ = enabled;
    view_.setSendButtonEnabled(enabled);
}

} // namespace media
