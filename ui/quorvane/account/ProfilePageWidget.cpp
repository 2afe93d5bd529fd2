/*
 * Builds the profile page's controls and keeps them in step with the controller's form. User input
 * leaves through the connections made in wireControls(): simple values are written straight into
 * the form, and those that affect other controls go to a controller handler. Values come back
 * through showProfileForm(), which may run after any such handler and therefore must not set off
 * the same handlers again. It does this by blocking signals, or by relying on signals that Qt
 * emits only for user input. The calendar is the exception to building everything at once;
 * datePicker() puts it in place when it is first needed.
 */
#include "ui/quorvane/account/ProfilePageWidget.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/profile/ExtendedProfile.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace account {

namespace {

using profile::ExtendedProfile;

// The base for the other widths: the date field gets 250 - 90 = 160 and the language popup 250 -
// 40 = 210, which leaves room for the button or the progress bar in the same row.
constexpr int kFieldWidth = 250;

QString text(const char* key) {
    return ui::LocalizedString(key);
}

QLineEdit* lineField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFixedWidth(kFieldWidth);
    return field;
}

QCheckBox* box(QWidget* parent, const QString& title, const char* name) {
    auto* check = new QCheckBox(title, parent);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

// A field's text changes only when it differs, so that the cursor stays where the user is.
// A text put in shows from its beginning (a long list of web sites would otherwise show its
// end).
void setFieldText(QLineEdit& field, const QString& value) {
    if (field.text() != value) {
        // setText() does not emit textEdited, the signal wireControls() listens to, so a value put
        // in here is not written back to the form.
        field.setText(value);
        field.setCursorPosition(0);
    }
}

void setChecked(QCheckBox& check, bool on) {
    // Without the blocker, toggled would call the controller, which shows the form again while
    // this one is still being shown.
    const QSignalBlocker quiet(check);
    check.setChecked(on);
}

// Lets showProfileForm() compare the popup with the form and refill it only when they differ.
QStringList itemsOf(const QComboBox& popup) {
    QStringList items;
    for (int i = 0; i < popup.count(); ++i) {
        items.push_back(popup.itemText(i));
    }
    return items;
}

// Two columns of boxes.
QWidget* boxGrid(QWidget* parent, const std::initializer_list<QCheckBox*>& boxes) {
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(4);
    int index = 0;
    for (QCheckBox* check : boxes) {
        // Fills row by row: the box at index 3 lands in row 1, column 1, and six boxes make three
        // rows. Adding a box to the layout also makes the grid its parent.
        layout->addWidget(check, index / 2, index % 2);
        ++index;
    }
    return grid;
}

QWidget* row(QWidget* parent, const std::initializer_list<QWidget*>& widgets) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    // The stretch takes the spare width, so the controls stay together at the start of the row.
    layout->addStretch(1);
    return line;
}

} // namespace

ProfilePageWidget::ProfilePageWidget(ProfilePageController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("profilePage"));
    scrollView_ = new QScrollArea(this);
    scrollView_->setObjectName(QStringLiteral("profileScrollView"));
    // Lets the fields follow the width of the view; the page scrolls only vertically, as the
    // horizontal bar is turned off.
    scrollView_->setWidgetResizable(true);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields are made without a parent, and the scroll area takes ownership of them here.
    scrollView_->setWidget(buildFields());

    saveButton_ = new QPushButton(text("profile - Save"), this);
    saveButton_->setObjectName(QStringLiteral("profileSaveButton"));
    // Otherwise Return in one of the fields could press Save when the page sits in a dialog.
    saveButton_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 8);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Only the fields scroll. The Save button is outside the scroll area and stays in view.
    layout->addWidget(scrollView_, 1);
    layout->addLayout(buttons);
    // Has to come after buildFields(), because it connects controls that are created there.
    wireControls();
}

QWidget* ProfilePageWidget::buildFields() {
    auto* fields = new QWidget;
    fields->setObjectName(QStringLiteral("profileFields"));

    // Qt's default Tab order follows the order in which widgets are created, so the controls are
    // made in the order of the page. Moving a creation line changes where Tab goes, even if the
    // layout below stays the same.
    firstName_ = lineField(fields, "profileFirstNameField");
    middleName_ = lineField(fields, "profileMiddleNameField");
    surname_ = lineField(fields, "profileSurnameField");

    dateOfBirth_ = new QLineEdit(fields);
    dateOfBirth_->setObjectName(QStringLiteral("profileDateOfBirthField"));
    dateOfBirth_->setFixedWidth(kFieldWidth - 90);
    dateOfBirthButton_ = new QPushButton(text("profile - Choose..."), fields);
    dateOfBirthButton_->setObjectName(QStringLiteral("profileDateOfBirthButton"));
    dateOfBirthButton_->setAutoDefault(false);
    // Holds the picker's row until the picker is first wanted (see datePicker()).
    datePickerSlot_ = new QWidget(fields);
    datePickerSlot_->setVisible(false);
    hideAge_ = box(fields, ExtendedProfile::localizedCaptionForHideAge(), "profileOptions_HideAge");
    hideDateOfBirth_ = box(fields, ExtendedProfile::localizedCaptionForHideDateOfBirth(),
                           "profileOptions_HideDateOfBirth");

    // 1 and 2 are the gender codes that the controller reads from and writes to the profile.
    male_ = box(fields, ExtendedProfile::localizedGender(1), "profileGender_Male");
    female_ = box(fields, ExtendedProfile::localizedGender(2), "profileGender_Female");

    language_ = new QComboBox(fields);
    language_->setObjectName(QStringLiteral("profileLanguagePopup"));
    language_->setFixedWidth(kFieldWidth - 40);
    languageProgress_ = new QProgressBar(fields);
    languageProgress_->setObjectName(QStringLiteral("profileLanguageProgressIndicator"));
    // An empty range makes the bar show that it is busy instead of a percentage.
    languageProgress_->setRange(0, 0);
    languageProgress_->setTextVisible(false);
    languageProgress_->setFixedSize(28, 10);
    languageProgress_->setVisible(false);

    // Must keep the order of RelationshipBox, since the same index picks the name, the caption
    // and, in wireControls(), the sender.
    static constexpr std::array<const char*, kRelationshipBoxes> kRelationshipNames = {
        "profileRelationship_Single",         "profileRelationship_InRelationship",
        "profileRelationship_Engaged",        "profileRelationship_Married",
        "profileRelationship_ItsComplicated", "profileRelationship_InOpenRelationship"};
    for (std::size_t i = 0; i < kRelationshipBoxes; ++i) {
        // The caption is looked up by code, which is one more than the index: box 0 gets the
        // caption of code 1, box 5 that of code 6.
        relationship_.at(i) =
            box(fields, ExtendedProfile::localizedRelationship(static_cast<int>(i + 1)),
                kRelationshipNames.at(i));
    }
    friendship_ = box(fields, ExtendedProfile::localizedCaptionForFriendship(),
                      "profileLookingFor_Friendship");
    dating_ = box(fields, ExtendedProfile::localizedCaptionForDating(), "profileLookingFor_Dating");
    relationshipWanted_ = box(fields, ExtendedProfile::localizedCaptionForRelationship(),
                              "profileLookingFor_Relationship");
    networking_ = box(fields, ExtendedProfile::localizedCaptionForNetworking(),
                      "profileLookingFor_Networking");

    aboutMe_ = new QPlainTextEdit(fields);
    aboutMe_->setObjectName(QStringLiteral("profileAboutMeTextField"));
    aboutMe_->setFixedSize(kFieldWidth, 64);
    // A form's field: Tab goes on to the next one rather than into the text.
    aboutMe_->setTabChangesFocus(true);
    websites_ = lineField(fields, "profileWebsitesTextField");
    tags_ = lineField(fields, "profileTagsTextField");
    websites_->setPlaceholderText(text("profile - separated by commas"));
    tags_->setPlaceholderText(text("profile - separated by commas"));

    auto* layout = new QFormLayout(fields);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(8);
    const auto caption = [](const QString& name) { return name + QLatin1Char(':'); };
    layout->addRow(caption(ExtendedProfile::localizedCaptionForFirstName()), firstName_);
    layout->addRow(caption(ExtendedProfile::localizedCaptionForMiddleName()), middleName_);
    layout->addRow(caption(ExtendedProfile::localizedCaptionForSurname()), surname_);
    layout->addRow(caption(ExtendedProfile::localizedCaptionForDateOfBirth()),
                   row(fields, {dateOfBirth_, dateOfBirthButton_}));
    // The slot must be placed in this layout, because datePicker() later finds it here and swaps
    // it for the calendar.
    layout->addRow(QString(), datePickerSlot_);
    layout->addRow(QString(), row(fields, {hideAge_, hideDateOfBirth_}));
    layout->addRow(caption(ExtendedProfile::localizedCaptionForGender()),
                   row(fields, {male_, female_}));
    layout->addRow(caption(ExtendedProfile::localizedCaptionForLanguage()),
                   row(fields, {language_, languageProgress_}));
    // The boxes are listed by hand, so a change of kRelationshipBoxes needs a change here as well.
    layout->addRow(caption(ExtendedProfile::localizedCaptionForRelationship()),
                   boxGrid(fields, {relationship_[0], relationship_[1], relationship_[2],
                                    relationship_[3], relationship_[4], relationship_[5]}));
    layout->addRow(caption(ExtendedProfile::localizedCaptionForLookingFor()),
                   boxGrid(fields, {friendship_, dating_, relationshipWanted_, networking_}));
    layout->addRow(caption(ExtendedProfile::localizedCaptionForAboutMe()), aboutMe_);
    layout->addRow(caption(ExtendedProfile::localizedCaptionForWebsites()), websites_);
    layout->addRow(caption(ExtendedProfile::localizedCaptionForTags()), tags_);
    return fields;
}

void ProfilePageWidget::wireControls() {
    // The lambdas below copy this pointer, which stays usable after the method returns. The
    // controller has to live as long as the page can send signals.
    ProfilePageController* const controller = &controller_;
    // Connects a field to one member of the form, chosen by a pointer to member. The form is not
    // shown again after a keystroke, so nothing interferes with the typing.
    const auto typing = [this](QLineEdit* field, QString ProfileForm::*value) {
        connect(field, &QLineEdit::textEdited, this,
                [this, value](const QString& typed) { controller_.form().*value = typed; });
    };
    typing(firstName_, &ProfileForm::firstName);
    typing(middleName_, &ProfileForm::middleName);
    typing(surname_, &ProfileForm::surname);
    typing(dateOfBirth_, &ProfileForm::dateOfBirth);
    typing(websites_, &ProfileForm::websites);
    typing(tags_, &ProfileForm::tags);
    // Unlike textEdited, textChanged also fires when the text is set by code, which is why
    // showProfileForm() blocks it.
    connect(aboutMe_, &QPlainTextEdit::textChanged, this,
            [this] { controller_.form().aboutMe = aboutMe_->toPlainText(); });

    // For boxes that stand alone: their state goes straight into the form, and no other control
    // has to change.
    const auto flag = [this](QCheckBox* check, bool ProfileForm::*value) {
        connect(check, &QCheckBox::toggled, this,
                [this, value](bool on) { controller_.form().*value = on; });
    };
    flag(hideAge_, &ProfileForm::hideAge);
    flag(hideDateOfBirth_, &ProfileForm::hideDateOfBirth);
    flag(friendship_, &ProfileForm::lookingForFriendship);
    flag(dating_, &ProfileForm::lookingForDating);
    flag(relationshipWanted_, &ProfileForm::lookingForRelationship);
    flag(networking_, &ProfileForm::lookingForNetworking);

    // The gender and relationship boxes go through the controller, because one click can switch
    // other boxes off and the page must then be shown again.
    connect(male_, &QCheckBox::toggled, this,
            [controller](bool on) { controller->onGenderStateChanged(GenderBox::Male, on); });
    connect(female_, &QCheckBox::toggled, this,
            [controller](bool on) { controller->onGenderStateChanged(GenderBox::Female, on); });
    for (std::size_t i = 0; i < kRelationshipBoxes; ++i) {
        // Copied into the lambda, so each connection keeps the box it was made for.
        const auto sender = static_cast<RelationshipBox>(i);
        connect(relationship_.at(i), &QCheckBox::toggled, this, [controller, sender](bool on) {
            controller->onRelationshipStateChanged(sender, on);
        });
    }
    // Emitted only when the user picks an item, so filling the popup or setting its index by code
    // does not change the form.
    connect(language_, &QComboBox::activated, this,
            [this](int index) { controller_.form().languageIndex = index; });
    connect(dateOfBirthButton_, &QPushButton::clicked, this,
            [controller] { controller->onDateOfBirthButton(); });
    // Fires on Return or when the field loses the focus. The date is thus read once it is
    // complete, not while it is half typed.
    connect(dateOfBirth_, &QLineEdit::editingFinished, this,
            [controller] { controller->onDateOfBirthEdited(); });
}

QCalendarWidget& ProfilePageWidget::datePicker() {
    if (datePicker_ != nullptr) {
        return *datePicker_;
    }
    // Made on first use: the calendar is the dearest control of the page and stays hidden
    // until "Choose..." is pressed, while the page is built with the sign-in window at start.
    auto* const fields = datePickerSlot_->parentWidget();
    datePicker_ = new QCalendarWidget(fields);
    datePicker_->setObjectName(QStringLiteral("profileDateOfBirthPicker"));
    datePicker_->setGridVisible(false);
    datePicker_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The range is set before the date is selected, since the calendar accepts only dates within
    // it. Its end is the day on which the calendar was made.
    datePicker_->setDateRange(ProfilePageController::earliestDateOfBirth(),
                              ProfilePageController::latestDateOfBirth());
    datePicker_->setFixedWidth(kFieldWidth);
    datePicker_->setVisible(false);
    // Catches up with the date from forms that were shown before the calendar existed.
    if (pickerDate_.isValid()) {
        datePicker_->setSelectedDate(pickerDate_);
    }
    // replaceWidget() hands back the layout item of the old widget, which the caller must delete.
    // The slot widget itself is not deleted by this and goes separately below.
    delete fields->layout()->replaceWidget(datePickerSlot_, datePicker_);
    // Tab goes from "Choose..." into the calendar, as for a picker made with the page.
    QWidget::setTabOrder(dateOfBirthButton_, datePicker_);
    // Only after the swap, when the layout no longer refers to it. From now on the check at the
    // top returns early, so the null slot is not used again.
    delete datePickerSlot_;
    datePickerSlot_ = nullptr;
    ProfilePageController* const controller = &controller_;
    connect(datePicker_, &QCalendarWidget::clicked, this,
            [controller](QDate date) { controller->onDateOfBirthSelected(date); });
    // clicked covers a single mouse click; activated adds the Return key, so a date can be chosen
    // from the keyboard too.
    connect(datePicker_, &QCalendarWidget::activated, this,
            [controller](QDate date) { controller->onDateOfBirthSelected(date); });
    return *datePicker_;
}

void ProfilePageWidget::showProfileForm(const ProfileForm& form) {
    setFieldText(*firstName_, form.firstName);
    setFieldText(*middleName_, form.middleName);
    setFieldText(*surname_, form.surname);
    setFieldText(*dateOfBirth_, form.dateOfBirth);
    // A calendar cannot show that there is no date, so a null date leaves the last valid one
    // remembered.
    if (form.pickerDate.isValid()) {
        pickerDate_ = form.pickerDate;
    }
    // Does not create the calendar just to keep it hidden. Once it exists, it is updated on each
    // call, even while hidden, so it opens on the right date.
    if (form.datePickerVisible || datePicker_ != nullptr) {
        QCalendarWidget& picker = datePicker();
        if (pickerDate_.isValid() && picker.selectedDate() != pickerDate_) {
            const QSignalBlocker quiet(picker);
            picker.setSelectedDate(pickerDate_);
        }
        picker.setVisible(form.datePickerVisible);
    }
    setChecked(*hideAge_, form.hideAge);
    setChecked(*hideDateOfBirth_, form.hideDateOfBirth);
    setChecked(*male_, form.male);
    setChecked(*female_, form.female);
    for (std::size_t i = 0; i < kRelationshipBoxes; ++i) {
        setChecked(*relationship_.at(i), form.relationship.at(i));
    }
    setChecked(*friendship_, form.lookingForFriendship);
    setChecked(*dating_, form.lookingForDating);
    setChecked(*relationshipWanted_, form.lookingForRelationship);
    setChecked(*networking_, form.lookingForNetworking);
    // Setting the text again would move the cursor and drop the undo history, so it is done only
    // for a different text. The blocker keeps the text from being written back to the form.
    if (aboutMe_->toPlainText() != form.aboutMe) {
        const QSignalBlocker quiet(aboutMe_);
        aboutMe_->setPlainText(form.aboutMe);
    }
    setFieldText(*websites_, form.websites);
    setFieldText(*tags_, form.tags);

    {
        const QSignalBlocker quiet(language_);
        // Refilled only when the items differ, so an ordinary update does not rebuild the list or
        // lose the disabled state of its first item.
        if (itemsOf(*language_) != form.languageItems) {
            language_->clear();
            language_->addItems(form.languageItems);
            // The first item names the popup's state ("Loading...", "Please Select"); it
            // cannot be chosen.
            if (auto* model = qobject_cast<QStandardItemModel*>(language_->model());
                model != nullptr && model->rowCount() > 0) {
                model->item(0)->setEnabled(false);
            }
        }
        // Comes after the refill, because clear() drops the selection. Code can still select the
        // disabled first item; only the user cannot.
        language_->setCurrentIndex(form.languageIndex);
    }
    languageProgress_->setVisible(form.languageLoading);
}

void ProfilePageWidget::scrollToTop() {
    scrollView_->verticalScrollBar()->setValue(scrollView_->verticalScrollBar()->minimum());
}

} // namespace account
