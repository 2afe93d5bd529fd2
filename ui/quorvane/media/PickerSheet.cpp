/*
 * Builds the dialog that the picker windows share and keeps its label in step with the picture.
 * The full-size picture stays in image_ and the label gets a copy fitted to its present size, so
 * setImage() and each resize both go through showImage(), and repeated resizing never scales an
 * already scaled copy.
 */
#include "ui/quorvane/media/PickerSheet.h"

#include "ui/common/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QVBoxLayout>

namespace media {

PickerSheet::PickerSheet(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    auto* const layout = new QVBoxLayout(this);
    body_ = new QVBoxLayout();
    imageView_ = new QLabel(this);
    imageView_->setAlignment(Qt::AlignCenter);
    imageView_->setMinimumSize(kImageWidth, kImageHeight);
    imageView_->setFrameShape(QFrame::StyledPanel);
    body_->addWidget(imageView_, 1);
    layout->addLayout(body_, 1);
    buttons_ = new QHBoxLayout();
    buttons_->addStretch(1);
    cancelButton_ = new QPushButton(ui::LocalizedString("Cancel"), this);
    sendButton_ = new QPushButton(ui::LocalizedString("Send"), this);
    sendButton_->setDefault(true);
    // Send is the action, also while it waits for a picture: Cancel, the first button in the
    // focus chain, must not take the default on gaining focus, or Return would cancel.
    cancelButton_->setAutoDefault(false);
    sendButton_->setAutoDefault(false);
    buttons_->addWidget(cancelButton_);
    buttons_->addWidget(sendButton_);
    layout->addLayout(buttons_);
}

void PickerSheet::beginSheet(const void* window) {
    auto* const parent = static_cast<QWidget*>(const_cast<void*>(window));
    // Qt::Dialog keeps the sheet a window of its own under the new parent. setParent() also hides
    // the widget, so show() has to come after it.
    if (parent != nullptr && parentWidget() != parent) {
        setParent(parent, windowFlags() | Qt::Dialog);
    }
    setWindowModality(Qt::WindowModal);
    show();
    raise();
    activateWindow();
}

void PickerSheet::endSheet() {
    hide();
}

void PickerSheet::setImage(const QImage& image) {
    image_ = image;
    showImage();
}

void PickerSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    showImage();
}

void PickerSheet::showImage() {
    if (image_.isNull()) {
        imageView_->clear();
        return;
    }
    const QSize box = imageView_->contentsRect().size();
    // A picture is only ever scaled down: in a 480x360 box, 960x480 becomes 480x240, while 100x80
    // is shown as it is.
    const QImage shown = image_.size().width() > box.width() || image_.height() > box.height()
                             ? image_.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image_;
    imageView_->setPixmap(QPixmap::fromImage(shown));
}

} // namespace media
