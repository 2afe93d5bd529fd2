#pragma once

#include "ui/quorvane/media/QuorvaneMarker.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform::location {
class PositionSource;
class PositionSourceFactory;
enum class PositionError;
struct PositionFix;
} // namespace platform::location

namespace Q {
class Message;
} // namespace Q

namespace media {

class LocationSharingController;

// Who takes the location message the sheet composed: the chat window, which sends it. The
// controller releases the message after the call; a delegate that keeps it takes its own
// reference.
class LocationSharingDelegate {
public:
    virtual ~LocationSharingDelegate() = default;
    virtual void locationSharingControllerComposedMessage(LocationSharingController& controller,
                                                          Q::Message* message) = 0;

protected:
    LocationSharingDelegate() = default;
    LocationSharingDelegate(const LocationSharingDelegate&) = default;
    LocationSharingDelegate& operator=(const LocationSharingDelegate&) = default;
};

// The location sheet as its controller drives it: a label, a map with markers, and the send
// and cancel buttons. The program's view is LocationSharingWindow; tests use a fake.
class LocationSharingView {
public:
    virtual ~LocationSharingView() = default;

    // Shows the sheet on the window (the chat window's windowHandle()).
    virtual void beginSheet(const void* window) = 0;
    // Ends the sheet and orders the sheet's window out.
    virtual void endSheet() = 0;

    virtual void setLabelText(const QString& text) = 0;
    virtual void setLabelHidden(bool hidden) = 0;
    virtual void setMapHidden(bool hidden) = 0;
    virtual void setSendButtonEnabled(bool enabled) = 0;

    // The map's markers, in the controller's order: the view asks the controller's
    // viewForAnnotation how to draw a new one.
    virtual void addAnnotation(const QuorvaneMarker& marker) = 0;
    // The marker at the index moved.
    virtual void updateAnnotation(int index, const QuorvaneMarker& marker) = 0;
    virtual void selectAnnotation(int index, bool animated) = 0;
    virtual void setCenterCoordinate(double latitude, double longitude, bool animated) = 0;

protected:
    LocationSharingView() = default;
    LocationSharingView(const LocationSharingView&) = default;
    LocationSharingView& operator=(const LocationSharingView&) = default;
};

// The chat window's location sheet: a map on which the user's own marker follows the device,
// and "send", which hands the chat window a "text/loc_link" message with the marker's
// position. Send stays disabled until the own marker stands on the map, so no message ever
// carries a position that was never found. The sheet can be presented again; its marker then
// stays and moves with the next position. Main thread only.
class LocationSharingController final {
public:
    // The view must outlive the controller. The position source is made on first use, from
    // the factory when given (it must outlive the controller), else from the program's.
    explicit LocationSharingController(
        LocationSharingView& view, platform::location::PositionSourceFactory* sources = nullptr);
    ~LocationSharingController();
    LocationSharingController(const LocationSharingController&) = delete;
    LocationSharingController& operator=(const LocationSharingController&) = delete;

    [[nodiscard]] LocationSharingDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(LocationSharingDelegate* delegate) { delegate_ = delegate; }

    // The sheet is loaded: scanning, with send disabled until a position puts the marker down.
    void awakeFromNib();
    // Begins the sheet on the window and starts the position updates.
    void presentModalForWindow(const void* window);
    // Hands the delegate a message with the own marker's position, then closes the sheet;
    // nothing while the map has no marker.
    void sendButtonClicked();
    // Stops the updates and ends the sheet.
    void cancelButtonClicked();

    // The map: its ground has loaded (updates start again while the sheet is up), and how a
    // marker is drawn (none: the map's own pin).
    void mapViewDidFinishLoadingMap();
    [[nodiscard]] std::optional<QuorvaneContactMarkerView>
    viewForAnnotation(const QuorvaneMarker& marker) const;

    // The device's position: the own marker goes there, and the map shows.
    void locationManagerDidUpdateToLocation(const platform::location::PositionFix& fix);
    // "Location Services are not available." in place of the map.
    void locationManagerDidFailWithError(platform::location::PositionError error);

    // The label says so and the map hides.
    void showScanningLabel();
    void startUpdatingLocation();
    // Puts the own contact's marker at the position (moving the markers already there) and
    // selects it; without an own contact the map stays empty and send disabled.
    void displayContactAtLocation(const platform::location::PositionFix& fix);
    void selectAndZoomToAnnotation(int index);

    // The position source, made on first use with the best accuracy and a 25-metre filter.
    [[nodiscard]] platform::location::PositionSource& locationManager();
    [[nodiscard]] bool hasLocationManager() const { return locationManager_ != nullptr; }

    [[nodiscard]] const std::vector<std::unique_ptr<QuorvaneMarker>>& annotations() const {
        return annotations_;
    }
    [[nodiscard]] bool sendEnabled() const { return sendEnabled_; }
    [[nodiscard]] bool presented() const { return presented_; }

    // The updates' distance filter, in metres.
    static constexpr double kDistanceFilter = 25.0;

private:
    void setSendEnabled(bool enabled);

    LocationSharingView& view_;
    platform::location::PositionSourceFactory* sources_ = nullptr;
    LocationSharingDelegate* delegate_ = nullptr;
    std::unique_ptr<platform::location::PositionSource> locationManager_;
    std::vector<std::unique_ptr<QuorvaneMarker>> annotations_;
    bool sendEnabled_ = false;
    bool presented_ = false;
};

} // namespace media
