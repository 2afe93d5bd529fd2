#pragma once

#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/VXModalWindowController.h"

#include <functional>

class QLabel;
class QPushButton;

namespace groups {

// The sheet that tells the user the new group has been made; its one button finishes the
// create-group window.
class CreateGroupCompleteWindow final : public VXModalWindowController, public ModalSheet {
public:
    CreateGroupCompleteWindow(std::function<void()> finished, QWidget* parent = nullptr);

    void beginSheetModalForWindow(const void* window) override;
    void endSheet() override;

    [[nodiscard]] QPushButton& finishedButton() const { return *finishedButton_; }

private:
    QLabel* title_ = nullptr;
    QPushButton* finishedButton_ = nullptr;
};

} // namespace groups
