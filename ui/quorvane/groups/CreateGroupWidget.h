/*
 * Declares the Qt side of group creation. The controller reads the input and sets texts through
 * the CreateGroupView overrides, while the widget holds a reference back to the controller. A
 * second set of accessors hands out the child controls themselves. CreateGroupWindow builds the
 * controller first, makes the widget on the first show, passes it to setView, and destroys the
 * widget before the controller.
 */
#pragma once

#include "ui/quorvane/groups/CreateGroupController.h"

#include <QWidget>

#include <memory>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace groups {

class CreateGroupCompleteWindow;
class VXProgressWindowController;

// The "CreateGroup" window on screen: name and description fields, the category and language
// choosers, the three group flags, the guidelines check box and link, Create and Cancel, and
// the progress and completion sheets, made when first asked for. It forwards the input to its
// controller.
class CreateGroupWidget final : public QWidget, public CreateGroupView {
public:
    // The controller is kept by reference, so it must outlive the widget.
    explicit CreateGroupWidget(CreateGroupController& controller);
    // Defined out of line because the unique_ptr members point to types that are only forward
    // declared here; deleting them needs the complete types.
    ~CreateGroupWidget() override;
    CreateGroupWidget(const CreateGroupWidget&) = delete;
    CreateGroupWidget& operator=(const CreateGroupWidget&) = delete;

    // CreateGroupView.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString nameText() const override;
    void setNameText(const QString& text) override;
    [[nodiscard]] QString descriptionText() const override;
    void setDescriptionText(const QString& text) override;
    [[nodiscard]] int selectedCategoryIndex() const override;
    [[nodiscard]] int selectedLanguageIndex() const override;
    [[nodiscard]] bool exDirectoryChecked() const override;
    [[nodiscard]] bool matureChecked() const override;
    [[nodiscard]] bool adultChecked() const override;
    [[nodiscard]] bool consentChecked() const override;
    // The choosers go on reading both sources after this call, so the sources must stay alive as
    // long as the widget does.
    void setDataSources(CategoryDataSource& categories, ui::LanguageDataSource& languages) override;
    ModalSheet& progressSheet() override;
    ModalSheet& completeSheet() override;
    void openURL(const QString& url) override;
    // The qualified call reaches Qt's own close rather than this override, which would otherwise
    // call itself without end. Qt's bool result is dropped.
    void close() override { QWidget::close(); }

    // These accessors dereference without a check, so each control must exist before its accessor
    // is called.
    [[nodiscard]] QLineEdit& nameField() const { return *nameField_; }
    [[nodiscard]] QLineEdit& descriptionField() const { return *descriptionField_; }
    [[nodiscard]] QComboBox& categoryComboBox() const { return *categoryComboBox_; }
    [[nodiscard]] QComboBox& languageComboBox() const { return *languageComboBox_; }
    [[nodiscard]] QCheckBox& exDirectoryButton() const { return *exDirectoryButton_; }
    [[nodiscard]] QCheckBox& matureButton() const { return *matureButton_; }
    [[nodiscard]] QCheckBox& adultButton() const { return *adultButton_; }
    [[nodiscard]] QCheckBox& consentCheckBox() const { return *consentCheckBox_; }
    [[nodiscard]] QPushButton& createButton() const { return *createButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }
    // Null until first asked for.
    [[nodiscard]] VXProgressWindowController* progressWindow() const { return progress_.get(); }
    [[nodiscard]] CreateGroupCompleteWindow* completeWindow() const { return complete_.get(); }

protected:
    // Return or Enter anywhere in the window presses Create, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    CreateGroupController& controller_;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* descriptionField_ = nullptr;
    QComboBox* categoryComboBox_ = nullptr;
    QComboBox* languageComboBox_ = nullptr;
    QCheckBox* exDirectoryButton_ = nullptr;
    QCheckBox* matureButton_ = nullptr;
    QCheckBox* adultButton_ = nullptr;
    QCheckBox* consentCheckBox_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    // Members are destroyed before the QWidget base deletes its children, so these models go
    // before any child control that shows them.
    std::unique_ptr<QAbstractItemModel> categoryModel_;
    std::unique_ptr<QAbstractItemModel> languageModel_;
    std::unique_ptr<VXProgressWindowController> progress_;
    std::unique_ptr<CreateGroupCompleteWindow> complete_;
};

} // namespace groups
