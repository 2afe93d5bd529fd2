/*
 * Builds the settings dialog with its three pages and ties each control to a field of the
 * controller's form. User changes go straight into the form through signal handlers, while
 * showForm() goes the other way with signals blocked, so that filling the controls doesn't count
 * as a change. The buttons and Escape only call the controller, which decides what to store and
 * then closes the dialog through closeWindow(). The pages are built in the constructor, so the
 * controls exist before the controller can show a form.
 */
#include "ui/quorvane/settings/SettingsWindowWidget.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/settings/SettingsForm.h"
#include "ui/quorvane/settings/SettingsWindowController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace settings {

namespace {

QString text(const char* key) {
    return ui::LocalizedString(key);
}

// The alert values with their titles, in the pop-ups' order.
struct AlertItem {
    // Kept as the item's data, so a selection is matched by tag and the rows could be reordered
    // without changing stored values.
    int tag;
    const char* key;
};
constexpr AlertItem kAlertItems[] = {
    {kVibrate, "settings - alert 1"},
    {kTone, "settings - alert 2"},
    {kToneAndVibrate, "settings - alert 3"},
    {kPlayMessage, "settings - alert 4"},
    {kVibrateAndPlayMessage, "settings - alert 5"},
};

// Creating the layout with the page as parent installs it there, and the page then owns it.
QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(10);
    return layout;
}

// findData() gives -1 for a tag that no item carries, and the pop-up then keeps its selection. The
// blocker keeps the change from being written back into the form being shown.
void selectTag(QComboBox& popUp, int tag) {
    const int index = popUp.findData(tag);
    if (index >= 0) {
        const QSignalBlocker quiet(popUp);
        popUp.setCurrentIndex(index);
    }
}

// The blocker matters most for the spam filter box: without it, loading a stored "on" would run
// the toggle handler and tell the user to sign in again without any change made.
void setState(QCheckBox& box, bool on) {
    const QSignalBlocker quiet(box);
    box.setChecked(on);
}

} // namespace

SettingsWindowWidget::SettingsWindowWidget(SettingsWindowController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setObjectName(QStringLiteral("Preferences"));
    setWindowTitle(text("settings - window title"));

    pages_ = new QTabWidget(this);
    pages_->addTab(buildAlertsPage(), text("settings - Alerts"));
    pages_->addTab(buildDisplayPage(), text("settings - Display"));
    pages_->addTab(buildGeneralPage(), text("settings - General"));

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(text("settings - Cancel"), this);
    // Push buttons in a dialog are auto-default, so with the focus on Cancel the Enter key would
    // press it; this leaves Enter to OK.
    cancelButton_->setAutoDefault(false);
    connect(okButton_, &QPushButton::clicked, this, [this] { controller_.ok(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancel(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    // Runs last, since the size hint depends on the finished layout. expandedTo() takes the larger
    // of each dimension: a hint of 400 by 300 becomes 460 by 300, and a wider one stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

QWidget* SettingsWindowWidget::buildAlertsPage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);

    // Describes one message group. The references stand for the widget's own pointers, so
    // assigning through them in the loop sets the members that showForm() uses later; the member
    // pointers name the form fields that the controls write.
    struct Kind {
        const char* titleKey;
        QComboBox*& voice;
        QComboBox*& other;
        QCheckBox*& autoOpen;
        int SettingsForm::*voiceField;
        int SettingsForm::*otherField;
        bool SettingsForm::*autoOpenField;
        const char* names[3];
    };
    Kind kinds[] = {
        {"settings - Private Messages",
         privateVoiceAlert_,
         privateOtherAlert_,
         privateAutoOpen_,
         &SettingsForm::privateVoiceAlert,
         &SettingsForm::privateOtherAlert,
         &SettingsForm::privateAutoOpen,
         {"privateVoiceAlert", "privateOtherAlert", "privateAutoOpen"}},
        {"settings - Group Messages",
         groupVoiceAlert_,
         groupOtherAlert_,
         groupAutoOpen_,
         &SettingsForm::groupVoiceAlert,
         &SettingsForm::groupOtherAlert,
         &SettingsForm::groupAutoOpen,
         {"groupVoiceAlert", "groupOtherAlert", "groupAutoOpen"}},
    };
    for (Kind& kind : kinds) {
        auto* box = new QGroupBox(text(kind.titleKey), page);
        auto* fields = new QFormLayout(box);
        fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        kind.voice = alertPopUp(kind.names[0], kind.voiceField);
        kind.other = alertPopUp(kind.names[1], kind.otherField);
        kind.autoOpen = checkBox(text("settings - open chat"), kind.names[2], kind.autoOpenField);
        fields->addRow(text("settings - Voice messages:"), kind.voice);
        fields->addRow(text("settings - Other messages:"), kind.other);
        // The empty label puts the check box in the field column, under the pop-ups.
        fields->addRow(QString(), kind.autoOpen);
        layout->addWidget(box);
    }
    // The stretch takes up spare height, so the groups stay together at the top when another page
    // is taller.
    layout->addStretch(1);
    return page;
}

QWidget* SettingsWindowWidget::buildDisplayPage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    groupJoinParts_ =
        checkBox(text("settings - group traffic"), "groupJoinParts", &SettingsForm::groupJoinParts);
    contactAvatars_ =
        checkBox(text("settings - avatars"), "contactAvatars", &SettingsForm::contactAvatars);
    iconsInChats_ =
        checkBox(text("settings - icons in chat"), "iconsInChats", &SettingsForm::iconsInChats);
    useMetricUnits_ =
        checkBox(text("settings - metric"), "useMetricUnits", &SettingsForm::useMetricUnits);
    // This list sets the order on the page. It reads the pointers assigned above, so it must come
    // after them.
    for (QCheckBox* box : {groupJoinParts_, contactAvatars_, iconsInChats_, useMetricUnits_}) {
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return page;
}

QWidget* SettingsWindowWidget::buildGeneralPage() {
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    spamFilterPrimary_ = checkBox(text("settings - spam filter"), "spamFilterPrimary",
                                  &SettingsForm::spamFilterPrimary);
    // The filter's change needs a new sign-in, which the controller tells the user.
    disconnect(spamFilterPrimary_, &QCheckBox::toggled, nullptr, nullptr);
    // Takes the place of the handler that checkBox() connected. spamFilterToggled() writes the
    // form field itself, so nothing is lost by removing the general one.
    connect(spamFilterPrimary_, &QCheckBox::toggled, this,
            [this](bool on) { controller_.spamFilterToggled(on); });
    safeSearch_ = checkBox(text("settings - safe search"), "safeSearch", &SettingsForm::safeSearch);
    autoAway_ = checkBox(text("settings - auto away"), "autoAway", &SettingsForm::autoAway);
    for (QCheckBox* box : {spamFilterPrimary_, safeSearch_, autoAway_}) {
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return page;
}

// Makes a pop-up with the five alert values whose selection is written to the given form field.
// The caller chooses the field by member pointer, so one handler serves all four pop-ups.
QComboBox* SettingsWindowWidget::alertPopUp(const char* name, int SettingsForm::*field) {
    auto* popUp = new QComboBox(this);
    popUp->setObjectName(QString::fromLatin1(name));
    for (const AlertItem& item : kAlertItems) {
        popUp->addItem(text(item.key), item.tag);
    }
    // Connected after the items are added, because adding the first item moves the index from -1
    // to 0 and would otherwise write to the form already here.
    connect(popUp, &QComboBox::currentIndexChanged, this, [this, popUp, field](int) {
        // Stores the tag, not the row: choosing the third row, index 2, writes 3
        // (kToneAndVibrate).
        controller_.form().*field = popUp->currentData().toInt();
    });
    return popUp;
}

QCheckBox* SettingsWindowWidget::checkBox(const QString& title, const char* name,
                                          bool SettingsForm::*field) {
    auto* box = new QCheckBox(title, this);
    box->setObjectName(QString::fromLatin1(name));
    // toggled is also emitted when code changes the state, not just on a click, which is why
    // setState() blocks signals.
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { controller_.form().*field = on; });
    return box;
}

// Copies the form into the controls without changing the form. An alert value with no matching
// item leaves that pop-up where it is.
void SettingsWindowWidget::showForm(const SettingsForm& form) {
    selectTag(*privateVoiceAlert_, form.privateVoiceAlert);
    selectTag(*privateOtherAlert_, form.privateOtherAlert);
    setState(*privateAutoOpen_, form.privateAutoOpen);
    selectTag(*groupVoiceAlert_, form.groupVoiceAlert);
    selectTag(*groupOtherAlert_, form.groupOtherAlert);
    setState(*groupAutoOpen_, form.groupAutoOpen);
    setState(*groupJoinParts_, form.groupJoinParts);
    setState(*useMetricUnits_, form.useMetricUnits);
    setState(*contactAvatars_, form.contactAvatars);
    setState(*iconsInChats_, form.iconsInChats);
    setState(*spamFilterPrimary_, form.spamFilterPrimary);
    setState(*safeSearch_, form.safeSearch);
    setState(*autoAway_, form.autoAway);
}

// Only the controller calls this, after it has stored the form or chosen not to. It ends in
// closeEvent().
void SettingsWindowWidget::closeWindow() {
    close();
}

// QDialog calls this for Escape. Passing it to the controller makes Escape the same as the Cancel
// button, and the controller then closes the dialog through closeWindow().
void SettingsWindowWidget::reject() {
    controller_.cancel();
}

// Accepts directly because QDialog's own handler calls reject(), which here leads through the
// controller back to close(). Closing from the title bar thus ends here and stores nothing.
void SettingsWindowWidget::closeEvent(QCloseEvent* event) {
    event->accept();
}

} // namespace settings
