#pragma once

#include "ui/quorvane/account/ProfilePageController.h"

#include <QDate>
#include <QWidget>

#include <array>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace account {

// The profile page of the account window, built in code: names, date of birth with its
// picker, what of it to hide, gender, language, relationship, interests, about text, web
// sites and tags in a scrolling area, and the page's Save button below. It only draws the
// controller's form and hands the user's input to the controller.
class ProfilePageWidget final : public QWidget, public ProfilePageView {
public:
    explicit ProfilePageWidget(ProfilePageController& controller, QWidget* parent = nullptr);

    // ProfilePageView.
    void showProfileForm(const ProfileForm& form) override;
    void scrollToTop() override;
    [[nodiscard]] const void* sheetWindow() const override {
        return static_cast<const QWidget*>(window());
    }

    // The window wires Save, which saves the identity page too.
    [[nodiscard]] QPushButton& saveButton() const { return *saveButton_; }

    // For tests and screenshots.
    [[nodiscard]] QScrollArea& scrollView() const { return *scrollView_; }
    [[nodiscard]] QLineEdit& firstNameField() const { return *firstName_; }
    [[nodiscard]] QLineEdit& dateOfBirthField() const { return *dateOfBirth_; }
    [[nodiscard]] QPushButton& dateOfBirthButton() const { return *dateOfBirthButton_; }
    [[nodiscard]] QCalendarWidget& dateOfBirthPicker() { return datePicker(); }
    [[nodiscard]] QCheckBox& genderBox(GenderBox box) const {
        return box == GenderBox::Male ? *male_ : *female_;
    }
    [[nodiscard]] QCheckBox& relationshipBox(RelationshipBox box) const {
        return *relationship_.at(static_cast<std::size_t>(box));
    }
    [[nodiscard]] QComboBox& languagePopup() const { return *language_; }
    [[nodiscard]] QPlainTextEdit& aboutMeField() const { return *aboutMe_; }
    [[nodiscard]] QLineEdit& websitesField() const { return *websites_; }
    [[nodiscard]] QProgressBar& languageProgressIndicator() const { return *languageProgress_; }

private:
    QWidget* buildFields();
    void wireControls();
    QCalendarWidget& datePicker();

    ProfilePageController& controller_;
    QScrollArea* scrollView_ = nullptr;
    QLineEdit* firstName_ = nullptr;
    QLineEdit* middleName_ = nullptr;
    QLineEdit* surname_ = nullptr;
    QLineEdit* dateOfBirth_ = nullptr;
    QPushButton* dateOfBirthButton_ = nullptr;
    QWidget* datePickerSlot_ = nullptr;
    QCalendarWidget* datePicker_ = nullptr;
    QDate pickerDate_;
    QCheckBox* hideAge_ = nullptr;
    QCheckBox* hideDateOfBirth_ = nullptr;
    QCheckBox* male_ = nullptr;
    QCheckBox* female_ = nullptr;
    QComboBox* language_ = nullptr;
    QProgressBar* languageProgress_ = nullptr;
    std::array<QCheckBox*, kRelationshipBoxes> relationship_{};
    QCheckBox* friendship_ = nullptr;
    QCheckBox* dating_ = nullptr;
    QCheckBox* relationshipWanted_ = nullptr;
    QCheckBox* networking_ = nullptr;
    QPlainTextEdit* aboutMe_ = nullptr;
    QLineEdit* websites_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace account
