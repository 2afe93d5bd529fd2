/*
 * Lays out the picture well, the two text fields and Save, and connects them to the controller.
 * Typing goes through fieldEdited to the controller's textDidChange, which may write a corrected
 * text back through showNickname or showStatusMessage before fieldEdited restores the cursor.
 * Pictures arrive from a drop or from the picture taker, go to the controller and come back
 * through showAvatar. The page registers itself as the controller's view at the end of its
 * constructor and withdraws in its destructor.
 */
#include "ui/quorvane/account/IdentityPageWidget.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/PictureTakerSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace account {

namespace {

constexpr int kFieldWidth = 180;

QString text(const char* key) {
    return ui::LocalizedString(key);
}

QLabel* plainLabel(const QString& body, QWidget* parent) {
    auto* const label = new QLabel(body, parent);
    // By default a QLabel guesses the format, and a text that looks like markup would be drawn as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The field's text changes only when it differs, so that the cursor stays where the user is.
void setFieldText(QLineEdit& field, const QString& value) {
    if (field.text() != value) {
        // setText does not emit textEdited but does emit textChanged; the blocker keeps that
        // signal from going out for changes the user did not type.
        const QSignalBlocker quiet(field);
        field.setText(value);
    }
}

} // namespace

IdentityPageWidget::IdentityPageWidget(IdentityPageController& controller,
                                       media::CameraSource& cameras, ui::AlertPresenter& alerts,
                                       std::function<void()> save, QWidget* parent)
    : QWidget(parent), controller_(controller), cameras_(cameras), alerts_(alerts) {
    setObjectName(QStringLiteral("identityPage"));

    auto* const introduction = plainLabel(
        text("Your nickname, status message and picture are what other people see first."), this);
    introduction->setWordWrap(true);

    well_ = new VXEditableImageView(this);
    well_->setObjectName(QStringLiteral("identityAvatarImageField"));
    // The fixed size makes avatarWellHeight give 128 even before the page has been laid out or
    // shown.
    well_->setFixedSize(kWellSide, kWellSide);
    well_->setToolTip(platform::appkit::plainToolTip(
        text("Click to change your picture, or drop a picture here.")));
    well_->setDelegate(this);
    well_->setImageDropped([this](const QImage& image) { controller_.avatarDropped(image); });
    well_->setDropRefused([this](PictureFile::Status status) {
        // The window is looked up when a drop is refused, not now, since the page may be placed in
        // another window after it is built.
        alerts_.present(PictureFile::refusal(status, static_cast<const QWidget*>(window())),
                        nullptr);
    });

    nickname_ = new QLineEdit(this);
    nickname_->setObjectName(QStringLiteral("identityNicknameTextField"));
    nickname_->setMinimumWidth(kFieldWidth);
    status_ = new QLineEdit(this);
    status_->setObjectName(QStringLiteral("identityStatusTextField"));
    status_->setMinimumWidth(kFieldWidth);

    auto* const form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(plainLabel(text("Nickname:"), this), nickname_);
    form->addRow(plainLabel(text("Status:"), this), status_);

    auto* const row = new QHBoxLayout;
    row->setSpacing(18);
    row->addWidget(well_, 0, Qt::AlignTop);
    row->addLayout(form, 1);

    save_ = new QPushButton(text("Save"), this);
    save_->setObjectName(QStringLiteral("identitySaveButton"));
    // In a dialog, push buttons are auto-default, and Return in a text field could then press
    // Save.
    save_->setAutoDefault(false);
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save_);

    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(introduction);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);

    menu_ = new QMenu(text("Editable Image View Context Menu"), this);
    menu_->setObjectName(QStringLiteral("editableImageViewMenu"));
    menu_->addAction(text("Edit Icon…"), this, [this] { controller_.editIcon(); });

    // textEdited is emitted for the user's edits only, so texts set by the controller do not come
    // back here as edits.
    connect(nickname_, &QLineEdit::textEdited, this, [this](const QString& value) {
        fieldEdited(IdentityField::Nickname, *nickname_, value);
    });
    connect(status_, &QLineEdit::textEdited, this, [this](const QString& value) {
        fieldEdited(IdentityField::StatusMessage, *status_, value);
    });
    connect(save_, &QPushButton::clicked, this, [save = std::move(save)] {
        if (save) {
            save();
        }
    });
    // This comes last because the controller may call the show methods from here on, and they
    // dereference the widgets made above. Setting the view replays nothing: the fields stay empty
    // until the controller next loads.
    controller_.setView(this);
}

IdentityPageWidget::~IdentityPageWidget() {
    // The controller outlives the page and would otherwise keep calling a destroyed view.
    controller_.setView(nullptr);
}

void IdentityPageWidget::fieldEdited(IdentityField field, QLineEdit& edit, const QString& value) {
    // The cursor keeps its place among the characters that stay.
    const int cursor = edit.cursorPosition();
    // The cursor was read before this call because a corrected text goes into the field through
    // setText, which moves the cursor to the end.
    const QString kept = controller_.textDidChange(field, value);
    if (kept != value) {
        // Filtering only the part left of the cursor gives the number of characters that stay
        // before it. If * were restricted, "ab*cd" with the cursor at 3 would become "abcd"; the
        // left part "ab*" shrinks to "ab", so the cursor goes to 2.
        const int before =
            static_cast<int>(IdentityPageController::keptFieldText(value.left(cursor)).size());
        edit.setCursorPosition(std::min(before, static_cast<int>(kept.size())));
    }
}

void IdentityPageWidget::showNickname(const QString& value) {
    setFieldText(*nickname_, value);
}

void IdentityPageWidget::showStatusMessage(const QString& value) {
    setFieldText(*status_, value);
}

void IdentityPageWidget::showAvatar(const QImage& image) {
    well_->setImage(image);
}

int IdentityPageWidget::avatarWellHeight() const {
    return well_->height();
}

bool IdentityPageWidget::avatarWellShown() const {
    // isHidden is false for a well whose page or window is merely off screen. isVisible would be
    // false there too, and saveIdentity would then leave out a new picture.
    return !well_->isHidden();
}

void IdentityPageWidget::beginPictureTaker(const QImage& input, bool cameraAvailable) {
    // The sheet is made on first use and reused for later openings.
    if (taker_ == nullptr) {
        taker_ = new PictureTakerSheet(cameras_, alerts_, window());
    }
    // The sheet is made for the window, not for this page, so its completion refers to the
    // controller, which must outlive the page, instead of to the page itself.
    IdentityPageController* const controller = &controller_;
    taker_->begin(input, cameraAvailable, [controller](int returnCode, const QImage& output) {
        controller->pictureTakerDidEnd(returnCode, output);
    });
}

// The menu is a Qt child of the page, so the caller may show it but must not delete it.
QMenu* IdentityPageWidget::imageViewMenuForEvent(VXEditableImageView& /*view*/,
                                                 QMouseEvent* /*event*/) {
    return menu_;
}

} // namespace account
