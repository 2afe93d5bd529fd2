#pragma once

#include "ui/quorvane/groups/JoinGroupWindowController.h"

#include <QWidget>

#include <memory>

class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace groups {

class VXGroupPasswordWindowController;
class VXProgressWindowController;

// The "JoinGroup" window on screen: the group name field with Join and Cancel, and the
// password and progress sheets, made when first asked for. It forwards the input to its
// controller.
class JoinGroupWindowWidget final : public QWidget, public JoinGroupWindowView {
public:
    explicit JoinGroupWindowWidget(JoinGroupWindowController& controller);
    ~JoinGroupWindowWidget() override;
    JoinGroupWindowWidget(const JoinGroupWindowWidget&) = delete;
    JoinGroupWindowWidget& operator=(const JoinGroupWindowWidget&) = delete;

    // JoinGroupWindowView.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QWidget::windowTitle(); }
    [[nodiscard]] QString groupNameText() const override;
    void setGroupNameText(const QString& text) override;
    GroupPasswordSheet& passwordSheet() override;
    ModalSheet& progressSheet() override;
    void close() override { QWidget::close(); }

    [[nodiscard]] QLineEdit& groupNameField() const { return *groupNameField_; }
    [[nodiscard]] QPushButton& joinButton() const { return *joinButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }
    // Null until first asked for.
    [[nodiscard]] VXGroupPasswordWindowController* passwordWindow() const {
        return password_.get();
    }
    [[nodiscard]] VXProgressWindowController* progressWindow() const { return progress_.get(); }

protected:
    // Escape cancels, as it does in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    JoinGroupWindowController& controller_;
    QLineEdit* groupNameField_ = nullptr;
    QPushButton* joinButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::unique_ptr<VXGroupPasswordWindowController> password_;
    std::unique_ptr<VXProgressWindowController> progress_;
};

} // namespace groups
