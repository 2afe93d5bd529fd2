#pragma once

#include "ui/common/AlertPresenter.h"

namespace shell {

// Alerts and sheets as Qt message boxes. An alert's sheetWindow is the QWidget of the
// window it is a sheet on (what the windows give as their windowHandle()).
class QtAlertPresenter final : public ui::AlertPresenter {
public:
    void present(const ui::Alert& alert, Completion done) override;
};

} // namespace shell
