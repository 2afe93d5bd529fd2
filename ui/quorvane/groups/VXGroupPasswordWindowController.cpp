/*
 * Asks for a password in a sheet and reports the outcome to a delegate. Beginning the sheet
 * empties the field, shows the dialog without waiting for it and moves the focus to the field;
 * control then returns to the caller. A later click ends the sheet and calls one delegate method,
 * if a delegate is set. Each edit by the user is cut back to the byte limit on the way.
 */
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"

#include "platform/appkit/WindowTitleWidth.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXString.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace groups {

VXGroupPasswordWindowController::VXGroupPasswordWindowController(QWidget* parent)
    : VXModalWindowController(parent) {
    setObjectName(QStringLiteral("GroupPasswordWindow"));
    setWindowTitle(ui::LocalizedString("Group Password"));

    auto* prompt =
        new QLabel(ui::LocalizedString("This group needs a password. Enter it to join."), this);
    prompt->setWordWrap(true);

    passwordField_ = new QLineEdit(this);
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    passwordField_->setEchoMode(QLineEdit::Password);

    joinButton_ = new QPushButton(ui::LocalizedString("Join"), this);
    joinButton_->setObjectName(QStringLiteral("joinButton"));
    joinButton_->setDefault(true);
    cancelButton_ = new QPushButton(ui::LocalizedString("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    // In a QDialog a focused auto-default button takes over Return. Turning that off keeps Join as
    // the button Return presses.
    cancelButton_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(joinButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(prompt);
    layout->addWidget(passwordField_);
    layout->addLayout(buttons);
    setFixedWidth(std::max(320, platform::appkit::widthForWholeTitle(*this)));

    // textEdited reports only the user's edits, so the setText() in textDidChange() and the
    // clear() at the start of a sheet do not come back here.
    connect(passwordField_, &QLineEdit::textEdited, this, [this] { textDidChange(); });
    connect(joinButton_, &QPushButton::clicked, this, [this] { onJoinButton(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { onCancelButton(); });
}

void VXGroupPasswordWindowController::beginSheetModalForWindow(const void* window) {
    // The same sheet can be begun again, and hiding it leaves the text in place, so the last
    // password is removed here.
    passwordField_->clear();
    beginSheetOn(window);
    passwordField_->setFocus();
}

void VXGroupPasswordWindowController::endSheet() {
    endSheetWindow();
}

QString VXGroupPasswordWindowController::password() const {
    return passwordField_->text();
}

void VXGroupPasswordWindowController::onJoinButton() {
    // The sheet is hidden before the delegate hears of it, so the delegate may begin another sheet
    // on the same window. Hiding does not clear the field, so password() still returns what was
    // typed.
    endSheet();
    if (delegate_ != nullptr) {
        delegate_->joinWithPassword(password(), *this);
    }
}

void VXGroupPasswordWindowController::onCancelButton() {
    endSheet();
    if (delegate_ != nullptr) {
        delegate_->groupPasswordWindowControllerCancelled(*this);
    }
}

void VXGroupPasswordWindowController::textDidChange() {
    const QString typed = passwordField_->text();
    // The limit counts bytes, not characters: 20 bytes of UTF-8 hold 20 ASCII letters but only 10
    // of "é".
    const QString kept = ui::VXString::stringByTruncatingToNumberOfBytes(typed, kMaxPasswordBytes);
    // setText() moves the cursor to the end, so the field is left alone when nothing was cut.
    if (kept != typed) {
        passwordField_->setText(kept);
    }
}

} // namespace groups
