/*
 * Shows the location sheet with Qt widgets and carries out its controller's view calls on them.
 * LocationSharingSheet builds the widgets; LocationSharingWindow owns the sheet and the
 * controller, connects the signals and turns the controller's markers into map markers. The sheet
 * has to exist before the controller is started, since the first calls already set its label, map
 * and button. It is hidden, not destroyed, between uses.
 */
#include "ui/quorvane/media/LocationSharingWindow.h"

#include "ui/quorvane/media/SheetButtons.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/map/MapView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace media {

namespace {

constexpr int kMapWidth = 480;
constexpr int kMapHeight = 360;
// Close enough to tell the streets round a good fix apart.
constexpr int kMapZoom = 15;

// The map's marker for a marker of the sheet, drawn as the sheet's controller says.
ui::MapMarker mapMarker(const LocationSharingController& controller, const QuorvaneMarker& marker) {
    ui::MapMarker shown;
    shown.latitude = marker.latitude();
    shown.longitude = marker.longitude();
    shown.accuracy = marker.accuracy();
    shown.title = marker.title();
    // Runs for a new marker and for each move, so the picture is loaded again every time. Without
    // a view the picture is left unset.
    if (const auto view = controller.viewForAnnotation(marker); view.has_value()) {
        shown.picture = QImage(view->imageResource);
    }
    return shown;
}

} // namespace

LocationSharingSheet::LocationSharingSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LocationComposer"));
    setWindowTitle(ui::LocalizedString("Location"));
    setWindowModality(Qt::WindowModal);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    // The same minimum as the map's, so the area keeps its least size whichever of the two is
    // shown.
    label_->setMinimumSize(kMapWidth, kMapHeight);
    mapView_ = new ui::MapView(this);
    mapView_->setMinimumSize(kMapWidth, kMapHeight);
    mapView_->setZoom(kMapZoom);
    cancelButton_ = new QPushButton(ui::LocalizedString("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take the
    // Enter key from Send.
    cancelButton_->setAutoDefault(false);
    sendButton_ = new QPushButton(ui::LocalizedString("Send"), this);
    sendButton_->setObjectName(QStringLiteral("sendButton"));
    sendButton_->setDefault(true);
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(sendButton_);
    auto* const layout = new QVBoxLayout(this);
    // A hidden widget takes no room in the layout, so the visible one of the label and the map
    // fills the space.
    layout->addWidget(label_, 1);
    layout->addWidget(mapView_, 1);
    layout->addLayout(buttons);
}

LocationSharingWindow::LocationSharingWindow(platform::location::PositionSourceFactory* sources)
    : sheet_(new LocationSharingSheet()), controller_(*this, sources) {
    connectSendAndCancel(*sheet_, controller_);
    // With the sheet as context, the connection ends when the sheet is destroyed.
    QObject::connect(&sheet_->mapView(), &ui::MapView::finishedLoadingMap, sheet_,
                     [this] { controller_.mapViewDidFinishLoadingMap(); });
    controller_.awakeFromNib();
}

// A parent window destroyed earlier takes the sheet with it; the QPointer is then null and the
// delete does nothing.
LocationSharingWindow::~LocationSharingWindow() {
    // The sheet's signals call the controller: they go with the sheet, before it.
    delete sheet_;
}

void LocationSharingWindow::beginSheet(const void* window) {
    // The cast back is unchecked: the handle must have been a QWidget pointer when it became a
    // void pointer.
    auto* const parent = static_cast<QWidget*>(const_cast<void*>(window));
    if (parent != nullptr && sheet_->parentWidget() != parent) {
        // The flags are passed because setParent with the parent alone would make the sheet a
        // child inside the window. Changing the parent also hides the widget, so show() must come
        // after.
        sheet_->setParent(parent, sheet_->windowFlags() | Qt::Dialog);
    }
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->show();
    sheet_->raise();
    sheet_->activateWindow();
}

void LocationSharingWindow::endSheet() {
    // The map keeps its markers while hidden, so the controller's indexes still hold at the next
    // showing.
    sheet_->hide();
}

void LocationSharingWindow::setLabelText(const QString& text) {
    platform::appkit::setPlainText(sheet_->label(), text);
}

void LocationSharingWindow::setLabelHidden(bool hidden) {
    sheet_->label().setHidden(hidden);
}

void LocationSharingWindow::setMapHidden(bool hidden) {
    sheet_->mapView().setHidden(hidden);
}

void LocationSharingWindow::setSendButtonEnabled(bool enabled) {
    sheet_->sendButton().setEnabled(enabled);
}

void LocationSharingWindow::addAnnotation(const QuorvaneMarker& marker) {
    sheet_->mapView().addMarker(mapMarker(controller_, marker));
}

void LocationSharingWindow::updateAnnotation(int index, const QuorvaneMarker& marker) {
    sheet_->mapView().setMarker(index, mapMarker(controller_, marker));
}

void LocationSharingWindow::selectAnnotation(int index, bool /*animated*/) {
    sheet_->mapView().selectMarker(index);
}

void LocationSharingWindow::setCenterCoordinate(double latitude, double longitude,
                                                bool /*animated*/) {
    sheet_->mapView().setCenter(latitude, longitude);
}

} // namespace media
