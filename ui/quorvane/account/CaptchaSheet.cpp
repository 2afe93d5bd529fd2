/*
 * Shows a captcha picture in a window-modal sheet and collects the answer. One sheet serves
 * repeated attempts: begin replaces the picture, empties the field and opens it, and end hides it.
 * Giving up runs through reject, which hands the decision to the cancel action; Continue is left
 * for the sheet's user to connect.
 */
#include "ui/quorvane/account/CaptchaSheet.h"

#include "ui/common/LocalizedStrings.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr int kImageWidth = 280;
constexpr int kImageHeight = 90;

} // namespace

CaptchaSheet::CaptchaSheet(QWidget* window) : QDialog(window, Qt::Sheet) {
    setObjectName(QStringLiteral("captchaWindow"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(ui::LocalizedString("account - Security Check"));

    auto* prompt = new QLabel(ui::LocalizedString("account - captcha prompt"), this);
    prompt->setWordWrap(true);

    captchaImage_ = new QLabel(this);
    captchaImage_->setObjectName(QStringLiteral("captchaImage"));
    captchaImage_->setTextFormat(Qt::PlainText);
    captchaImage_->setAlignment(Qt::AlignCenter);
    captchaImage_->setFixedSize(kImageWidth, kImageHeight);
    captchaImage_->setFrameShape(QFrame::StyledPanel);

    captchaText_ = new QLineEdit(this);
    captchaText_->setObjectName(QStringLiteral("captchaText"));

    captchaContinueButton_ = new QPushButton(ui::LocalizedString("account - Continue"), this);
    captchaContinueButton_->setObjectName(QStringLiteral("captchaContinueButton"));
    captchaContinueButton_->setDefault(true);

    cancelButton_ = new QPushButton(ui::LocalizedString("account - Cancel", "Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("captchaCancelButton"));
    // Without this the button would become the default when focused, and Return would cancel
    // rather than continue.
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(captchaContinueButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(prompt);
    layout->addWidget(captchaImage_, 0, Qt::AlignHCenter);
    layout->addWidget(captchaText_);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // The 40 is the left and right margins of 20 each, which leaves the picture its full 280.
    setFixedWidth(kImageWidth + 40);
}

void CaptchaSheet::begin(const QByteArray& image) {
    QImage picture;
    if (!image.isEmpty() && picture.loadFromData(image)) {
        // Keeps 2 pixels free on each side for the frame. Small pictures are enlarged too: 200 x
        // 80 becomes 215 x 86.
        captchaImage_->setPixmap(QPixmap::fromImage(picture.scaled(
            kImageWidth - 4, kImageHeight - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        captchaImage_->setPixmap(QPixmap());
        captchaImage_->setText(ui::LocalizedString("account - captcha unreadable"));
    }
    captchaText_->clear();
    open();
    captchaText_->setFocus();
}

// Hides directly, because close() on a visible dialog comes back through reject and would run the
// cancel action.
void CaptchaSheet::end() {
    hide();
}

// With an action set the sheet stays open until end is called; without one it closes as an
// ordinary dialog.
void CaptchaSheet::reject() {
    if (cancel_) {
        // A copy: the action may replace itself.
        const std::function<void()> cancel = cancel_;
        cancel();
    } else {
        QDialog::reject();
    }
}

} // namespace account
