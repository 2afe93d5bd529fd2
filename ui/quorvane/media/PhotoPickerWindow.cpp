/*
 * Puts the photo picker on screen with Qt: a sheet that shows the picture, a file dialog over it
 * and the system clipboard. User input goes to the controller, which calls back into this window
 * to change the sheet.
 */
#include "ui/quorvane/media/PhotoPickerWindow.h"

#include "ui/quorvane/media/SheetButtons.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/common/PicturesFolder.h"
#include "ui/quorvane/media/PickerSheet.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QShortcut>

namespace media {

QImage QtPasteboard::firstImage() const {
    const QMimeData* const data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage()) {
        return {};
    }
    // The cast gives a null image when the data can't be converted, the same answer as for a
    // clipboard without a picture.
    return qvariant_cast<QImage>(data->imageData());
}

PhotoPickerWindow::PhotoPickerWindow(ui::AlertPresenter& alerts)
    : sheet_(new PickerSheet()), controller_(*this, alerts, pasteboard_) {
    sheet_->setWindowTitle(ui::LocalizedString("Photos"));
    connectSendAndCancel(*sheet_, controller_);
    auto* const paste = new QShortcut(QKeySequence::Paste, sheet_);
    QObject::connect(paste, &QShortcut::activated, sheet_, [this] { controller_.paste(); });
}

PhotoPickerWindow::~PhotoPickerWindow() {
    // Runs before the members are destroyed, so the shortcut and any open panel, both children of
    // the sheet, go while controller_ still exists.
    delete sheet_;
}

void PhotoPickerWindow::beginSheet(const void* window) {
    sheet_->beginSheet(window);
}

void PhotoPickerWindow::endSheet() {
    sheet_->endSheet();
}

const void* PhotoPickerWindow::windowHandle() const {
    // Converted to QWidget before the type is lost, so code that turns the handle back into a
    // pointer must cast to const QWidget*.
    return static_cast<const QWidget*>(sheet_.data());
}

QImage PhotoPickerWindow::image() const {
    return sheet_->image();
}

void PhotoPickerWindow::setImage(const QImage& image) {
    sheet_->setImage(image);
}

void PhotoPickerWindow::setSendButtonEnabled(bool enabled) {
    sheet_->setSendButtonEnabled(enabled);
}

void PhotoPickerWindow::runOpenPanel(const QStringList& fileTypes, OpenPanelDone done) {
    QStringList patterns;
    for (const QString& type : fileTypes) {
        patterns.append(QStringLiteral("*.") + type);
    }
    auto* const panel = new QFileDialog(sheet_);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setDirectory(ui::picturesFolder());
    // The patterns go in brackets after the label: "jpg" and "png" give "Images (*.jpg *.png)"
    // when the label is "Images".
    panel->setNameFilter(ui::LocalizedString("Images") + QStringLiteral(" (") +
                         patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    panel->setWindowModality(Qt::WindowModal);
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, done](int result) {
        const QList<QUrl> chosen = panel->selectedUrls();
        // The result decides, since a cancelled panel may still report a selection. Without one,
        // an empty address is passed, which loadFileAtURL ignores as not local.
        done(result == QDialog::Accepted ? 1 : 0, chosen.isEmpty() ? QUrl() : chosen.first());
    });
    // Returns at once; the answer arrives later through finished.
    panel->open();
}

} // namespace media
