/*
 * Runs a picture sheet from opening to handing over the picture. Send passes the view's picture to
 * sendImage, which gives it unchanged to the picture taker if one is set, and otherwise scales it
 * and gives the delegate a message. Both ways end through cancelButtonClicked, which also clears
 * the view's picture.
 */
#include "ui/quorvane/media/MediaPickerController.h"

#include "core/api/ApiMessages.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/media/ImageProcessor.h"

namespace media {

MediaPickerController::MediaPickerController(MediaPickerView& view, ui::AlertPresenter& alerts,
                                             const ImageEncoder* encoder)
    : view_(view), alerts_(alerts), encoder_(encoder) {}

void MediaPickerController::presentModalForWindow(const void* window) {
    view_.setSendButtonEnabled(false);
    view_.beginSheet(window);
}

void MediaPickerController::sendButtonClicked() {
    sendImage(view_.image());
}

void MediaPickerController::cancelButtonClicked() {
    view_.setImage(QImage());
    view_.endSheet();
}

void MediaPickerController::sendImage(const QImage& image) {
    if (pictureTaken_) {
        if (image.isNull()) {
            return;
        }
        // The sheet closes first: the taker may show the picture in a window under it.
        const PictureTaken taken = pictureTaken_;
        // A copy, so the picture handed over does not depend on the view, which is cleared next.
        const QImage picture = image;
        cancelButtonClicked();
        taken(picture);
        return;
    }
    const QByteArray jpeg = encoder_ != nullptr ? ImageProcessor::scaleImage(image, *encoder_)
                                                : ImageProcessor::scaleImage(image);
    // A null picture ends here too, since scaleImage returns nothing for it.
    if (jpeg.isEmpty()) {
        alerts_.present(ui::Alert{ui::LocalizedString("Failed"),
                                  ui::LocalizedString("The image couldn't be reformatted."),
                                  {ui::LocalizedString("OK")},
                                  view_.windowHandle()},
                        [](int /*button*/) {});
        return;
    }
    Q::Message* const message = ImageProcessor::prepareImageMessage(jpeg);
    if (delegate_ != nullptr) {
        delegate_->mediaPickerControllerComposedMessage(*this, message);
    }
    // Drops the picker's own reference, whether or not a delegate took the message.
    api::VX_ReleaseMessage(message);
    cancelButtonClicked();
}

} // namespace media
