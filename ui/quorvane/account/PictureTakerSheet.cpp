/*
 * Keeps one picture, output_, and the preview drawn from it. The starting picture, a loaded file,
 * a camera snapshot and Clear all go through showPicture(), so the preview, the Set button and the
 * picture to hand over change together. Set, Cancel and Escape lead to finish(), which closes the
 * sheet and calls the callback given to begin(). That callback is the one way the result leaves
 * the sheet, since begin() returns while the sheet is still open.
 */
#include "ui/quorvane/account/PictureTakerSheet.h"

#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/PicturesFolder.h"
#include "ui/quorvane/account/PictureFile.h"
#include "ui/quorvane/media/CameraCaptureWindow.h"
#include "ui/quorvane/media/PickerSheet.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace account {

PictureTakerSheet::PictureTakerSheet(media::CameraSource& cameras, ui::AlertPresenter& alerts,
                                     QWidget* parent)
    : QDialog(parent), cameras_(cameras), alerts_(alerts) {
    setObjectName(QStringLiteral("pictureTaker"));
    setWindowTitle(ui::LocalizedString("Edit Icon"));
    setWindowModality(Qt::WindowModal);

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("pictureTakerPreview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFixedSize(kPreviewSide, kPreviewSide);
    preview_->setFrameShape(QFrame::StyledPanel);

    choose_ = new QPushButton(ui::LocalizedString("Choose File…"), this);
    camera_ = new QPushButton(ui::LocalizedString("Take Snapshot…"), this);
    clear_ = new QPushButton(ui::LocalizedString("Clear"), this);
    auto* const sources = new QVBoxLayout;
    sources->addWidget(choose_);
    sources->addWidget(camera_);
    sources->addWidget(clear_);
    sources->addStretch(1);

    auto* const top = new QHBoxLayout;
    top->addWidget(preview_);
    top->addLayout(sources);

    cancel_ = new QPushButton(ui::LocalizedString("Cancel"), this);
    set_ = new QPushButton(ui::LocalizedString("Set"), this);
    // Return presses Set, whichever button has the focus; the others need Space.
    for (QPushButton* const button : {choose_, camera_, clear_, cancel_, set_}) {
        button->setAutoDefault(false);
    }
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(set_);

    auto* const layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(choose_, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(camera_, &QPushButton::clicked, this, [this] { takeSnapshot(); });
    connect(clear_, &QPushButton::clicked, this, [this] { showPicture(QImage()); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(set_, &QPushButton::clicked, this, [this] { finish(kSet); });
}

PictureTakerSheet::~PictureTakerSheet() = default;

// The callback is stored before open(), which does not wait for the user. A later begin() replaces
// a callback that has not been called yet.
void PictureTakerSheet::begin(const QImage& input, bool cameraAvailable, Done done) {
    done_ = std::move(done);
    camera_->setVisible(cameraAvailable);
    showPicture(input);
    open();
}

bool PictureTakerSheet::loadFile(const QString& path) {
    QImage image;
    const PictureFile::Status status = PictureFile::read(path, image);
    if (status != PictureFile::Status::Read) {
        // The cast fixes which address becomes the untyped pointer: a void pointer can only be
        // turned back correctly through the type it was made from, here QWidget.
        alerts_.present(PictureFile::refusal(status, static_cast<const QWidget*>(this)), nullptr);
        return false;
    }
    showPicture(image);
    return true;
}

QString PictureTakerSheet::chooserFolder() {
    return ui::picturesFolder();
}

void PictureTakerSheet::showPicture(const QImage& image) {
    // The picture is kept at its full size; the scaling below touches only the preview.
    output_ = image;
    // Without a picture, Set would only empty the well: Return does not do that.
    set_->setDefault(!image.isNull());
    if (image.isNull()) {
        preview_->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(image);
    // The box is counted in device pixels and leaves 8 of the 160 free. At a ratio of 2 it is 304
    // by 304, so a picture of 608 by 456 is scaled to 304 by 228 and drawn 152 by 114 on the
    // sheet. Smaller pictures are not enlarged.
    const QSize box = QSize(kPreviewSide - 8, kPreviewSide - 8) * ratio;
    if (pixmap.width() > box.width() || pixmap.height() > box.height()) {
        pixmap = pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    pixmap.setDevicePixelRatio(ratio);
    preview_->setPixmap(pixmap);
}

void PictureTakerSheet::chooseFile() {
    auto* const panel = new QFileDialog(this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setDirectory(chooserFolder());
    // The formats that the bounded picture reader takes.
    panel->setNameFilter(ui::LocalizedString("Images") +
                         QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
    panel->setWindowModality(Qt::WindowModal);
    // A cancelled chooser does not emit this signal, so the picture stays. The result can be
    // dropped because loadFile() has already presented the alert on failure.
    connect(panel, &QFileDialog::fileSelected, this,
            [this](const QString& path) { (void)loadFile(path); });
    panel->open();
}

void PictureTakerSheet::takeSnapshot() {
    // Made at the first snapshot and then kept, so its button text and picture handler are set
    // only once.
    if (cameraSheet_ == nullptr) {
        cameraSheet_ = std::make_unique<media::CameraCaptureWindow>(cameras_, alerts_);
        cameraSheet_->sheet()->sendButton().setText(ui::LocalizedString("Use Snapshot"));
        cameraSheet_->controller().setPictureTaken(
            [this](const QImage& picture) { showPicture(picture); });
    }
    cameraSheet_->controller().presentModalForWindow(static_cast<const QWidget*>(this));
}

// Qt calls this for Escape as well, so the override makes sure that the callback hears of that
// ending too.
void PictureTakerSheet::reject() {
    finish(0);
}

void PictureTakerSheet::finish(int returnCode) {
    if (cameraSheet_ != nullptr && cameraSheet_->sheet()->isVisible()) {
        cameraSheet_->controller().cancelButtonClicked();
    }
    // Callback and picture are moved into locals before the sheet closes. The callback may
    // therefore call begin() again without its new state being overwritten, and a second finish()
    // finds nothing to call.
    const Done done = std::exchange(done_, nullptr);
    const QImage output = returnCode == kSet ? output_ : QImage();
    if (returnCode == kSet) {
        QDialog::accept();
    } else {
        // The base class is named on purpose: a plain reject() would come back into finish().
        QDialog::reject();
    }
    if (done) {
        done(returnCode, output);
    }
}

} // namespace account
