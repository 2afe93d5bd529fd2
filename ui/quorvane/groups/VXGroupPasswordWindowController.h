#pragma once

#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/VXModalWindowController.h"

class QLineEdit;
class QPushButton;

namespace groups {

// The sheet that asks for a group's password: a password field (at most 20 bytes of UTF-8)
// and the Join and Cancel buttons, which end the sheet and then tell the delegate.
class VXGroupPasswordWindowController final : public VXModalWindowController,
                                              public GroupPasswordSheet {
public:
    explicit VXGroupPasswordWindowController(QWidget* parent = nullptr);

    // Begins with an empty field.
    void beginSheetModalForWindow(const void* window) override;
    void endSheet() override;
    void setDelegate(GroupPasswordSheetDelegate* delegate) override { delegate_ = delegate; }
    [[nodiscard]] GroupPasswordSheetDelegate* delegate() const override { return delegate_; }
    [[nodiscard]] QString password() const override;

    void onJoinButton();
    void onCancelButton();

    [[nodiscard]] QLineEdit& passwordField() const { return *passwordField_; }
    [[nodiscard]] QPushButton& joinButton() const { return *joinButton_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancelButton_; }

    static constexpr int kMaxPasswordBytes = 20;

private:
    void textDidChange();

    QLineEdit* passwordField_ = nullptr;
    QPushButton* joinButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    GroupPasswordSheetDelegate* delegate_ = nullptr;
};

} // namespace groups
