#pragma once

#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/VXModalWindowController.h"

class QLabel;

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace groups {

// The progress sheet: a turning indicator and "Please Wait..." while a request runs.
class VXProgressWindowController final : public VXModalWindowController, public ModalSheet {
public:
    explicit VXProgressWindowController(QWidget* parent = nullptr);

    void beginSheetModalForWindow(const void* window) override;
    void endSheet() override;

    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] QLabel& label() const { return *label_; }

private:
    platform::appkit::ProgressSpinner* progressIndicator_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace groups
