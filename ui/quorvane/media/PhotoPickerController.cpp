/*
 * Brings a picture into the picker from a chosen file or from the pasteboard. Both ways end in
 * showPicture, which fills the image view and enables sending together. Opening the sheet also
 * opens the file panel, whose answer comes back through a callback.
 */
#include "ui/quorvane/media/PhotoPickerController.h"

#include "ui/common/AlertPresenter.h"
#include "ui/common/BoundedImageReader.h"
#include "ui/common/ImageUtilities.h"
#include "ui/common/LocalizedStrings.h"

namespace media {

namespace {

constexpr int kConfirmed = 1;

} // namespace

PhotoPickerController::PhotoPickerController(PhotoPickerView& view, ui::AlertPresenter& alerts,
                                             const Pasteboard& pasteboard,
                                             const ImageEncoder* encoder)
    : MediaPickerController(view, alerts, encoder), photoView_(view), pasteboard_(pasteboard) {}

QStringList PhotoPickerController::allowedFileTypes() {
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
            QStringLiteral("png"), QStringLiteral("tiff")};
}

void PhotoPickerController::presentModalForWindow(const void* window) {
    MediaPickerController::presentModalForWindow(window);
    presentOpenFilePanel();
}

void PhotoPickerController::presentOpenFilePanel() {
    // The callback holds a bare this and may run after this method has returned, so the controller
    // must outlive the panel. A result of 0 leaves the sheet as it was.
    photoView_.runOpenPanel(allowedFileTypes(), [this](int result, const QUrl& url) {
        if (result == kConfirmed) {
            loadFileAtURL(url);
        }
    });
}

void PhotoPickerController::loadFileAtURL(const QUrl& url) {
    if (!url.isLocalFile()) {
        return;
    }
    const QImage image = ui::readPictureFile(url.toLocalFile());
    if (image.isNull()) {
        // The user chose this file: say why nothing appears.
        alerts().present(ui::Alert{ui::LocalizedString("Failed"),
                                   ui::LocalizedString("The image couldn't be read."),
                                   {ui::LocalizedString("OK")},
                                   view().windowHandle()},
                         [](int /*button*/) {});
        return;
    }
    showPicture(image);
}

void PhotoPickerController::paste() {
    QImage image = pasteboard_.firstImage();
    // Runs ahead of the null check in showPicture, so it is also handed the null image of a
    // pasteboard without a picture.
    ui::ImageUtilities::actualSize(image);
    showPicture(image);
}

void PhotoPickerController::showPicture(const QImage& image) {
    // The send button stands for "a picture is in the image view".
    if (image.isNull()) {
        // A null image leaves an earlier picture and the button's state untouched, so the two stay
        // in step.
        return;
    }
    view().setImage(image);
    view().setSendButtonEnabled(true);
}

} // namespace media
