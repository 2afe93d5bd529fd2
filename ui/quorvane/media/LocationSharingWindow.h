#pragma once

#include "ui/quorvane/media/LocationSharingController.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace platform::location {
class PositionSourceFactory;
} // namespace platform::location

namespace ui {
class MapView;
} // namespace ui

namespace media {

// The location sheet's dialog: the label or the map in the same place, and Cancel and Send.
// Modal to the chat window only.
class LocationSharingSheet final : public QDialog {
public:
    explicit LocationSharingSheet(QWidget* parent = nullptr);

    [[nodiscard]] QLabel& label() const { return *label_; }
    [[nodiscard]] ui::MapView& mapView() const { return *mapView_; }
    [[nodiscard]] QPushButton& sendButton() const { return *sendButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }

private:
    QLabel* label_ = nullptr;
    ui::MapView* mapView_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// The location sheet on screen. It owns its controller. Made once per chat window and reused.
class LocationSharingWindow final : public LocationSharingView {
public:
    // The factory, when given, must outlive the window; by default the program's sources.
    explicit LocationSharingWindow(platform::location::PositionSourceFactory* sources = nullptr);
    ~LocationSharingWindow() override;
    LocationSharingWindow(const LocationSharingWindow&) = delete;
    LocationSharingWindow& operator=(const LocationSharingWindow&) = delete;

    [[nodiscard]] LocationSharingController& controller() { return controller_; }
    [[nodiscard]] LocationSharingSheet* sheet() const { return sheet_; }

    // LocationSharingView
    void beginSheet(const void* window) override;
    void endSheet() override;
    void setLabelText(const QString& text) override;
    void setLabelHidden(bool hidden) override;
    void setMapHidden(bool hidden) override;
    void setSendButtonEnabled(bool enabled) override;
    void addAnnotation(const QuorvaneMarker& marker) override;
    void updateAnnotation(int index, const QuorvaneMarker& marker) override;
    void selectAnnotation(int index, bool animated) override;
    void setCenterCoordinate(double latitude, double longitude, bool animated) override;

private:
    QPointer<LocationSharingSheet> sheet_;
    LocationSharingController controller_;
};

} // namespace media
