#pragma once

#include "ui/quorvane/account/GettingStartedView.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace account {

// The getting-started page of the account window: "I speak", "I live in" and the gender
// boxes, with Skip and Continue. It only draws; the first-run view wires it.
class GettingStartedPage final : public QWidget {
public:
    explicit GettingStartedPage(QWidget* parent = nullptr);

    void showLanguages(const std::vector<PopupItem>& items, int selected);
    void setLanguagesProgressVisible(bool visible);
    void showCountries(const std::vector<PopupItem>& items, int selected);
    void showGender(bool male, bool female);

    [[nodiscard]] QComboBox& iSpeakPopupButton() const { return *iSpeak_; }
    [[nodiscard]] platform::appkit::ProgressSpinner& languagesProgressIndicator() const {
        return *languagesProgress_;
    }
    [[nodiscard]] QComboBox& iLiveInPopupButton() const { return *iLiveIn_; }
    [[nodiscard]] QCheckBox& maleCheckBox() const { return *male_; }
    [[nodiscard]] QCheckBox& femaleCheckBox() const { return *female_; }
    [[nodiscard]] QPushButton& skipButton() const { return *skip_; }
    [[nodiscard]] QPushButton& continueButton() const { return *continue_; }

private:
    QComboBox* iSpeak_ = nullptr;
    platform::appkit::ProgressSpinner* languagesProgress_ = nullptr;
    QComboBox* iLiveIn_ = nullptr;
    QCheckBox* male_ = nullptr;
    QCheckBox* female_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* continue_ = nullptr;
};

// Fills a pop-up menu with the items, the disabled ones unselectable, without telling anyone.
void fillPopup(QComboBox& popup, const std::vector<PopupItem>& items, int selected);

} // namespace account
