#pragma once

#include "ui/quorvane/location/LocationWindowController.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace locationui {

// The location settings window drawn with Qt Widgets: the sharing check box, the privacy
// pop-up (enabled while the box is ticked), Cancel and OK. It draws what its controller sets
// and hands the buttons to it.
class LocationSettingsWidget final : public QDialog, public LocationWindowView {
public:
    explicit LocationSettingsWidget(LocationWindowController& controller,
                                    QWidget* parent = nullptr);

    // LocationWindowView.
    void setEnabledChecked(bool checked) override;
    [[nodiscard]] bool enabledChecked() const override;
    void selectPrivacyTag(int tag) override;
    [[nodiscard]] int selectedPrivacyTag() const override;
    void closeWindow() override;

    // For tests and screenshots.
    [[nodiscard]] QCheckBox& enabledCheckBox() const { return *enabledCheckBox_; }
    [[nodiscard]] QComboBox& privacyPopUpButton() const { return *privacyPopUpButton_; }
    [[nodiscard]] QPushButton& okButton() const { return *okButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }

protected:
    // Escape is Cancel.
    void reject() override;
    // Closing stores nothing; the dialog's own handling would route it through reject().
    void closeEvent(QCloseEvent* event) override;

private:
    void enablePrivacy(bool enabled);

    LocationWindowController& controller_;
    QCheckBox* enabledCheckBox_ = nullptr;
    QComboBox* privacyPopUpButton_ = nullptr;
    QLabel* privacyLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace locationui
