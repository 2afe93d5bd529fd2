/*
 * Builds the camera sheet from Qt widgets and links them to the controller in both directions.
 * Clicks and chooser changes go to controller_, which answers through the view overrides; these
 * pass its orders on to the widgets and decide nothing about modes. The live view, chooser and
 * capture button are children of sheet_, so their plain pointers are valid only as long as the
 * sheet exists.
 */
#include "ui/quorvane/media/CameraCaptureWindow.h"

#include "ui/quorvane/media/SheetButtons.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/media/ImageCaptureWidget.h"
#include "ui/quorvane/media/PickerSheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace media {

// The sheet is made first because the other widgets take it as their parent. The controller
// receives this window while it is still being constructed.
CameraCaptureWindow::CameraCaptureWindow(CameraSource& cameras, ui::AlertPresenter& alerts)
    : sheet_(new PickerSheet()), liveView_(new ImageCaptureWidget(cameras, alerts, sheet_)),
      devicePopup_(new QComboBox(sheet_)),
      captureButton_(new QPushButton(ui::LocalizedString("Capture"), sheet_)),
      controller_(*this, cameras, alerts) {
    sheet_->setWindowTitle(ui::LocalizedString("Camera"));
    sheet_->body().insertWidget(0, liveView_, 1);
    sheet_->buttons().insertWidget(0, devicePopup_);
    sheet_->buttons().insertWidget(1, captureButton_);
    // These three stay hidden until the controller picks a mode and shows the widgets that belong
    // to it.
    liveView_->hide();
    devicePopup_->hide();
    captureButton_->hide();
    // With the sheet as context object, the connection ends when the sheet is destroyed.
    QObject::connect(devicePopup_, &QComboBox::currentIndexChanged, sheet_,
                     [this] { controller_.captureDeviceChanged(); });
    QObject::connect(captureButton_, &QPushButton::clicked, sheet_,
                     [this] { controller_.captureButtonClicked(); });
    connectSendAndCancel(*sheet_, controller_);
}

CameraCaptureWindow::~CameraCaptureWindow() {
    // The live view's capture ends with the sheet, before the controller goes.
    delete sheet_;
}

void CameraCaptureWindow::beginSheet(const void* window) {
    sheet_->beginSheet(window);
}

void CameraCaptureWindow::endSheet() {
    sheet_->endSheet();
}

const void* CameraCaptureWindow::windowHandle() const {
    // Converted to QWidget first, so that the untyped pointer holds the QWidget address.
    return static_cast<const QWidget*>(sheet_.data());
}

QImage CameraCaptureWindow::image() const {
    return sheet_->image();
}

void CameraCaptureWindow::setImage(const QImage& image) {
    sheet_->setImage(image);
}

void CameraCaptureWindow::setSendButtonEnabled(bool enabled) {
    sheet_->setSendButtonEnabled(enabled);
}

ImageCaptureControl& CameraCaptureWindow::captureView() {
    return liveView_->control();
}

void CameraCaptureWindow::setDeviceTitles(const QStringList& titles) {
    // Filling the chooser is no choice of the user's.
    const QSignalBlocker quiet(devicePopup_);
    // Unblocked, clearing would report index -1 and adding items index 0, ending and starting a
    // capture before the controller chooses its mode. With no titles the index stays -1.
    devicePopup_->clear();
    devicePopup_->addItems(titles);
}

int CameraCaptureWindow::selectedDeviceIndex() const {
    return devicePopup_->currentIndex();
}

void CameraCaptureWindow::setCaptureViewVisible(bool visible) {
    liveView_->setVisible(visible);
}

void CameraCaptureWindow::setImageViewVisible(bool visible) {
    sheet_->imageView().setVisible(visible);
}

void CameraCaptureWindow::setCaptureButtonVisible(bool visible) {
    captureButton_->setVisible(visible);
}

void CameraCaptureWindow::setCaptureButtonEnabled(bool enabled) {
    captureButton_->setEnabled(enabled);
}

void CameraCaptureWindow::setDeviceChooserVisible(bool visible) {
    devicePopup_->setVisible(visible);
}

void CameraCaptureWindow::setHintVisible(bool visible) {
    liveView_->setHintVisible(visible);
}

void CameraCaptureWindow::showNoCamera(const QString& text) {
    QLabel& frame = sheet_->imageView();
    // Plain text keeps the label from reading markup into the message.
    frame.setTextFormat(Qt::PlainText);
    frame.setWordWrap(true);
    // Setting text on a QLabel replaces a picture it was showing.
    frame.setText(text);
}

} // namespace media
