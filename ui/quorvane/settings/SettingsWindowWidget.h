#pragma once

#include "ui/quorvane/settings/SettingsWindowView.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;

namespace settings {

class SettingsWindowController;

// The settings window drawn with Qt Widgets: the alerts, display and general pages and the
// OK and Cancel buttons. It only draws the form and hands the user's changes to its
// controller.
class SettingsWindowWidget final : public QDialog, public SettingsWindowView {
public:
    explicit SettingsWindowWidget(SettingsWindowController& controller, QWidget* parent = nullptr);

    // SettingsWindowView.
    void showForm(const SettingsForm& form) override;
    void closeWindow() override;
    [[nodiscard]] const void* windowHandle() const override {
        return static_cast<const QWidget*>(this);
    }

    // For tests and screenshots.
    [[nodiscard]] QTabWidget& pages() const { return *pages_; }
    [[nodiscard]] QComboBox& privateVoiceAlert() const { return *privateVoiceAlert_; }
    [[nodiscard]] QCheckBox& spamFilterPrimary() const { return *spamFilterPrimary_; }
    [[nodiscard]] QCheckBox& autoAway() const { return *autoAway_; }
    [[nodiscard]] QPushButton& okButton() const { return *okButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }

protected:
    // Escape is Cancel.
    void reject() override;
    // Closing stores nothing; the dialog's own handling would route it through reject().
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildAlertsPage();
    QWidget* buildDisplayPage();
    QWidget* buildGeneralPage();
    QComboBox* alertPopUp(const char* name, int SettingsForm::*field);
    QCheckBox* checkBox(const QString& title, const char* name, bool SettingsForm::*field);

    SettingsWindowController& controller_;
    QTabWidget* pages_ = nullptr;
    QComboBox* privateVoiceAlert_ = nullptr;
    QComboBox* privateOtherAlert_ = nullptr;
    QCheckBox* privateAutoOpen_ = nullptr;
    QComboBox* groupVoiceAlert_ = nullptr;
    QComboBox* groupOtherAlert_ = nullptr;
    QCheckBox* groupAutoOpen_ = nullptr;
    QCheckBox* groupJoinParts_ = nullptr;
    QCheckBox* useMetricUnits_ = nullptr;
    QCheckBox* contactAvatars_ = nullptr;
    QCheckBox* iconsInChats_ = nullptr;
    QCheckBox* spamFilterPrimary_ = nullptr;
    QCheckBox* safeSearch_ = nullptr;
    QCheckBox* autoAway_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace settings
