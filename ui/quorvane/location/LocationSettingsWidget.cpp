/*
 * Builds the dialog and passes values between its controls and the controller. The controller
 * fills the check box and the pop-up when the window loads and reads them back on OK. Cancel and
 * Escape go to the controller too, which closes the window through closeWindow(). The controller
 * is held by reference, so it has to outlive the widget.
 */
#include "ui/quorvane/location/LocationSettingsWidget.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/location/LocationPrivacy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace locationui {

LocationSettingsWidget::LocationSettingsWidget(LocationWindowController& controller,
                                               QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setObjectName(QStringLiteral("LocationSettings"));
    setWindowTitle(ui::LocalizedString("Location"));

    enabledCheckBox_ = new QCheckBox(ui::LocalizedString("Share my location"), this);
    // The explanation is read before the box is ticked: ordinary text, never greyed.
    auto* const note = new QLabel(this);
    note->setObjectName(QStringLiteral("LocationNote"));
    note->setWordWrap(true);
    platform::appkit::setPlainText(
        *note, ui::LocalizedString("Your position is sent to the server from time to time, so "
                                   "that the people you choose can see where you are."));

    privacyPopUpButton_ = new QComboBox(this);
    for (int tag = 0; tag < LocationPrivacy::kTagCount; ++tag) {
        // The tag travels as item data, so the selection is read and set by tag and not by
        // position or translated title.
        privacyPopUpButton_->addItem(LocationPrivacy::titleForTag(tag), tag);
    }
    auto* const form = new QFormLayout;
    privacyLabel_ = new QLabel(ui::LocalizedString("Who can see my location:"), this);
    form->addRow(privacyLabel_, privacyPopUpButton_);
    // Who may see a location that is not shared is no choice to make now.
    connect(enabledCheckBox_, &QCheckBox::toggled, this,
            [this](bool checked) { enablePrivacy(checked); });
    enablePrivacy(enabledCheckBox_->isChecked());

    okButton_ = new QPushButton(ui::LocalizedString("OK"), this);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(ui::LocalizedString("Cancel"), this);
    // Otherwise Cancel would become the default button when it has focus, and Enter would no
    // longer mean OK.
    cancelButton_->setAutoDefault(false);
    connect(okButton_, &QPushButton::clicked, this, [this] { controller_.onSaveButton(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.onCancelButton(); });
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);

    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(10);
    layout->addWidget(enabledCheckBox_);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Measured last, once the layout holds every row. A hint of 320 by 180 gives 400 by 180; a
    // wider one is kept.
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
}

void LocationSettingsWidget::setEnabledChecked(bool checked) {
    enabledCheckBox_->setChecked(checked);
    // toggled is emitted only when the state changes, so loading "off" into an unticked box would
    // not reach the pop-up without this call.
    enablePrivacy(checked);
}

void LocationSettingsWidget::enablePrivacy(bool enabled) {
    privacyLabel_->setEnabled(enabled);
    privacyPopUpButton_->setEnabled(enabled);
}

bool LocationSettingsWidget::enabledChecked() const {
    return enabledCheckBox_->isChecked();
}

void LocationSettingsWidget::selectPrivacyTag(int tag) {
    const int index = privacyPopUpButton_->findData(tag);
    // findData gives -1 for a tag that no item has; the selection then stays as it was.
    if (index >= 0) {
        privacyPopUpButton_->setCurrentIndex(index);
    }
}

int LocationSettingsWidget::selectedPrivacyTag() const {
    return privacyPopUpButton_->currentData().toInt();
}

void LocationSettingsWidget::closeWindow() {
    close();
}

void LocationSettingsWidget::reject() {
    controller_.onCancelButton();
}

void LocationSettingsWidget::closeEvent(QCloseEvent* event) {
    // The base handler would call reject(), which leads through the controller back to close()
    // while this close is still running.
    event->accept();
}

} // namespace locationui
