/*
 * Builds the getting-started form and shows the state it is handed, without deciding anything. The
 * constructor creates the controls and places them in the shared first-run frame; after that, the
 * show methods replace menu entries, ticks and progress. Signals are blocked while menus and check
 * boxes are updated, so a change made by the program is not reported as the user's input.
 */
#include "ui/quorvane/account/GettingStartedPage.h"

#include "platform/appkit/ProgressSpinner.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/FirstRunPageFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace account {

namespace {

constexpr int kPopupWidth = 230;

QString text(const char* key) {
    return ui::LocalizedString(key);
}

QComboBox* popup(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // A fixed width keeps the form from shifting when short entries such as the loading text give
    // way to long names.
    box->setFixedWidth(kPopupWidth);
    box->setMaxVisibleItems(20);
    return box;
}

} // namespace

// Replaces all entries of a menu. Clearing, adding and selecting each can change the current
// index, and without the blocker those steps would be signalled as selections. Only the combo box
// is silenced; its model still tells the list about the new rows.
void fillPopup(QComboBox& popup, const std::vector<PopupItem>& items, int selected) {
    const QSignalBlocker quiet(popup);
    popup.clear();
    // A `QComboBox` has a `QStandardItemModel` unless it is given another model. With another kind
    // the entries are still added, but none is disabled.
    auto* const model = dynamic_cast<QStandardItemModel*>(popup.model());
    for (const PopupItem& item : items) {
        popup.addItem(item.title);
        if (!item.enabled && model != nullptr) {
            // The entry just added is the last row, so with 5 entries it is row 4.
            QStandardItem* const added = model->item(popup.count() - 1);
            added->setFlags(added->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        }
    }
    // A position outside the list falls back to row 0: 7 in a list of 3 shows the first entry. Row
    // 0 may be a disabled prompt, which code can select although the user can't.
    popup.setCurrentIndex(selected >= 0 && selected < popup.count() ? selected : 0);
}

GettingStartedPage::GettingStartedPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gettingStartedPage"));

    const FirstRunPageFrame frame = beginFirstRunPage(
        *this, text("Getting Started"),
        text("Tell us a little about yourself, so that we can suggest groups you will like."));

    iSpeak_ = popup(this, "gettingStarted_ISpeakPopupButton");
    languagesProgress_ = new platform::appkit::ProgressSpinner(this);
    languagesProgress_->setObjectName(QStringLiteral("gettingStarted_LanguagesProgressIndicator"));
    languagesProgress_->setColor(palette().color(QPalette::WindowText));
    languagesProgress_->setFixedSize(18, 18);
    // Hidden until the first `setLanguagesProgressVisible(true)`.
    languagesProgress_->setVisible(false);
    auto* speakRow = new QHBoxLayout;
    speakRow->setSpacing(8);
    speakRow->addWidget(iSpeak_);
    speakRow->addWidget(languagesProgress_);

    iLiveIn_ = popup(this, "gettingStarted_ILiveInPopupButton");

    male_ = new QCheckBox(text("Male"), this);
    male_->setObjectName(QStringLiteral("gettingStarted_MaleCheckBox"));
    female_ = new QCheckBox(text("Female"), this);
    female_->setObjectName(QStringLiteral("gettingStarted_FemaleCheckBox"));
    auto* genderRow = new QHBoxLayout;
    genderRow->setSpacing(16);
    genderRow->addWidget(male_);
    genderRow->addWidget(female_);
    genderRow->addStretch(1);

    auto* fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Keeps the fields at their own size when the page is wider than the form.
    fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(12);
    fields->addRow(text("I speak:"), speakRow);
    fields->addRow(text("I live in:"), iLiveIn_);
    fields->addRow(text("I am:"), genderRow);

    skip_ = firstRunButton(*this, text("Skip"), "gettingStarted_SkipButton");
    continue_ = firstRunButton(*this, text("Continue"), "gettingStarted_ContinueButton");
    frame.buttons->addWidget(skip_);
    frame.buttons->addWidget(continue_);

    frame.layout->addSpacing(12);
    frame.layout->addLayout(fields);
    finishFirstRunPage(frame);
}

void GettingStartedPage::showLanguages(const std::vector<PopupItem>& items, int selected) {
    fillPopup(*iSpeak_, items, selected);
}

void GettingStartedPage::setLanguagesProgressVisible(bool visible) {
    languagesProgress_->setVisible(visible);
    if (visible) {
        languagesProgress_->startAnimation();
    } else {
        languagesProgress_->stopAnimation();
    }
}

void GettingStartedPage::showCountries(const std::vector<PopupItem>& items, int selected) {
    fillPopup(*iLiveIn_, items, selected);
    // The letters stand out as the headings they are.
    auto* const model = dynamic_cast<QStandardItemModel*>(iLiveIn_->model());
    if (model == nullptr) {
        return;
    }
    // Starts at 1 because the prompt in row 0 is disabled too and would otherwise turn bold. From
    // there on, a disabled row is a letter. This runs after `fillPopup`, which rebuilds the rows
    // and so drops earlier fonts.
    for (int row = 1; row < model->rowCount(); ++row) {
        QStandardItem* const item = model->item(row);
        if ((item->flags() & Qt::ItemIsEnabled) == 0) {
            QFont bold = iLiveIn_->font();
            bold.setBold(true);
            item->setFont(bold);
        }
    }
}

// `setChecked` emits `toggled` when the state changes. Going from Male to Female would first
// report Male as off, while the second box is still to be set, so both boxes are silenced until
// both are up to date.
void GettingStartedPage::showGender(bool male, bool female) {
    const QSignalBlocker quietMale(male_);
    const QSignalBlocker quietFemale(female_);
    male_->setChecked(male);
    female_->setChecked(female);
}

} // namespace account
